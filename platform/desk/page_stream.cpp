#include "platform/desk/page_stream.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

namespace evidor::desk {

namespace {

std::mutex registry_mu;
std::map<std::string, std::weak_ptr<PageStream>>& Registry() {
  static std::map<std::string, std::weak_ptr<PageStream>> streams;
  return streams;
}

}  // namespace

PageStream::PageStream(std::string path) : path_(std::move(path)) {}

PageStream::PageStream(std::string path, std::shared_ptr<const std::string> content)
    : path_(std::move(path)), content_(std::move(content)), done_(true), taken_(true) {}

void PageStream::Append(std::string_view bytes) {
  std::unique_lock lock(mu_);
  if (done_ || bytes.empty()) return;
  growing_.append(bytes);
  WakeAll(lock);
}

void PageStream::Finish(bool complete) {
  std::unique_lock lock(mu_);
  if (done_) return;
  done_ = true;
  waiting_.insert(waiting_.end(), std::make_move_iterator(waiting_done_.begin()),
                  std::make_move_iterator(waiting_done_.end()));
  waiting_done_.clear();
  if (complete) {
    content_ = std::make_shared<const std::string>(std::move(growing_));
    growing_.clear();
  }
  WakeAll(lock);
}

void PageStream::WakeAll(std::unique_lock<std::mutex>& lock) {
  std::vector<std::function<void()>> waiting = std::exchange(waiting_, {});
  lock.unlock();
  for (auto& wake : waiting) wake();
}

PageStream::Piece PageStream::Read(std::size_t offset, std::size_t max,
                                   std::function<void()> wake) {
  std::lock_guard lock(mu_);
  const std::string& bytes = content_ ? *content_ : growing_;
  Piece piece;
  if (offset < bytes.size()) piece.bytes = bytes.substr(offset, std::min(max, bytes.size() - offset));
  piece.done = done_ && offset + piece.bytes.size() >= bytes.size();
  piece.complete = piece.done && content_ != nullptr;
  if (piece.bytes.empty() && !done_ && wake) waiting_.push_back(std::move(wake));
  return piece;
}

bool PageStream::WaitDone(std::function<void()> wake) {
  std::lock_guard lock(mu_);
  if (done_) return false;
  waiting_done_.push_back(std::move(wake));
  return true;
}

bool PageStream::done() const {
  std::lock_guard lock(mu_);
  return done_;
}

std::shared_ptr<const std::string> PageStream::content() const {
  std::lock_guard lock(mu_);
  return content_;
}

std::shared_ptr<PageStream> OpenPageStream(const std::string& path) {
  auto stream = std::make_shared<PageStream>(path);
  std::lock_guard lock(registry_mu);
  auto& streams = Registry();
  std::erase_if(streams, [](const auto& item) { return item.second.expired(); });
  streams[path] = stream;
  return stream;
}

std::shared_ptr<PageStream> TakePageStream(const std::string& path) {
  std::lock_guard lock(registry_mu);
  auto& streams = Registry();
  auto it = streams.find(path);
  if (it == streams.end()) return nullptr;
  std::shared_ptr<PageStream> stream = it->second.lock();
  streams.erase(it);
  if (!stream) return nullptr;
  std::lock_guard stream_lock(stream->mu_);
  if (stream->taken_ || stream->done_) return nullptr;
  stream->taken_ = true;
  return stream;
}

}  // namespace evidor::desk
