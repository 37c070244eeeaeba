/*
 * Holds the bytes of a page while its writer produces them, so that readers can fetch pieces by
 * offset while the writing goes on. Bytes gather in memory until they would pass kept_in_memory_;
 * then the buffer moves into a temporary spool file, and later bytes are appended there. Reads
 * either seek into that file or slice the in-memory string. All state sits behind mu_, and the
 * callbacks queued by Read and WaitDone are run by WakeAll after the lock is released, on the
 * thread that appended or finished. A process-wide registry maps each path to the stream opened
 * for it, so that a writer can take that stream at most once.
 */
#include "platform/desk/page_stream.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <random>
#include <map>
#include <utility>

namespace evidor::desk {

namespace {

std::mutex registry_mu;
// Weak pointers keep the registry from holding streams alive; expired entries are pruned on each
// OpenPageStream.
std::map<std::string, std::weak_ptr<PageStream>>& Registry() {
  static std::map<std::string, std::weak_ptr<PageStream>> streams;
  return streams;
}

// A temporary file beside the page, on the disk the page is written to, taken out of the
// directory at once where the system allows it (`left` names it where it does not);
// else one of the system's temporary files.
std::FILE* OpenSpool(const std::string& page_path, std::string& left) {
  // A path without a directory part goes straight to the system's temporary file.
  const std::size_t slash = page_path.find_last_of("/\\");
  if (slash != std::string::npos) {
    std::random_device random;
    // Up to four random names are tried; a name that already opens for reading belongs to someone
    // else and is skipped, and after four such clashes the system's temporary file is used.
    for (int attempt = 0; attempt < 4; ++attempt) {
      char suffix[24];
      std::snprintf(suffix, sizeof suffix, "%08x%08x", static_cast<unsigned>(random()),
                    static_cast<unsigned>(random()));
      const std::string name = page_path.substr(0, slash + 1) + ".evidor-page-" + suffix;
      if (std::FILE* taken = std::fopen(name.c_str(), "rb")) {
        std::fclose(taken);
        continue;
      }
      // When the file cannot be created here, the system's temporary file is used instead.
      std::FILE* file = std::fopen(name.c_str(), "w+b");
      if (file == nullptr) break;
      // The open handle still reaches the data after removal where the system allows it; otherwise
      // the name is kept so that the destructor removes the file.
      if (std::remove(name.c_str()) != 0) left = name;
      return file;
    }
  }
  return std::tmpfile();
}

}  // namespace

PageStream::PageStream(std::string path, std::size_t kept_in_memory)
    : path_(std::move(path)), kept_in_memory_(kept_in_memory) {}

// taken_ is set so that TakePageStream never hands this stream to a writer; null content gives a
// stream that is done but not complete.
PageStream::PageStream(std::string path, std::shared_ptr<const std::string> content)
    : path_(std::move(path)),
      kept_in_memory_(kKeptInMemory),
      content_(std::move(content)),
      size_(content_ ? content_->size() : 0),
      done_(true),
      complete_(content_ != nullptr),
      taken_(true) {}

PageStream::~PageStream() {
  if (spool_ != nullptr) std::fclose(spool_);
  if (!spool_name_.empty()) std::remove(spool_name_.c_str());
}

// When fwrite fails, spool_ stays open and false is returned; Append then closes it. The swap
// frees growing_'s capacity, not just its length.
bool PageStream::Spill() {
  spool_ = OpenSpool(path_, spool_name_);
  if (spool_ == nullptr) return false;
  if (std::fwrite(growing_.data(), 1, growing_.size(), spool_) != growing_.size()) return false;
  std::string().swap(growing_);
  return true;
}

void PageStream::Append(std::string_view bytes) {
  std::unique_lock lock(mu_);
  if (done_ || bytes.empty()) return;
  // With a limit of 8 MiB and 8 MiB minus 10 bytes held, a 20-byte append spills first.
  // spill_failed_ makes the spill a one-time attempt.
  if (spool_ == nullptr && !spill_failed_ && growing_.size() + bytes.size() > kept_in_memory_) {
    spill_failed_ = !Spill();
    if (spill_failed_ && spool_ != nullptr) {
      // The file took only part of the page: it is read from memory still.
      std::fclose(spool_);
      spool_ = nullptr;
    }
  }
  if (spool_ != nullptr) {
    // Reads move the file's position; every write goes to its end.
    if (std::fseek(spool_, 0, SEEK_END) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), spool_) != bytes.size()) {
      // The page can no longer be shown whole: it is cut where it broke.
      done_ = true;
      // The end waiters join the byte waiters so that the single WakeAll below runs both.
      waiting_.insert(waiting_.end(), std::make_move_iterator(waiting_done_.begin()),
                      std::make_move_iterator(waiting_done_.end()));
      waiting_done_.clear();
      WakeAll(lock);
      return;
    }
  } else {
    growing_.append(bytes);
  }
  // size_ grows only after the bytes are stored, so Read never offers bytes that are not there.
  size_ += bytes.size();
  WakeAll(lock);
}

void PageStream::Finish(bool complete) {
  std::unique_lock lock(mu_);
  // Only the first Finish counts, and an Append failure counts as one.
  if (done_) return;
  done_ = true;
  complete_ = complete;
  waiting_.insert(waiting_.end(), std::make_move_iterator(waiting_done_.begin()),
                  std::make_move_iterator(waiting_done_.end()));
  waiting_done_.clear();
  // A spooled page keeps content_ null; its bytes stay readable through Read from the file.
  if (complete && spool_ == nullptr) {
    content_ = std::make_shared<const std::string>(std::move(growing_));
    growing_.clear();
  }
  WakeAll(lock);
}

void PageStream::WakeAll(std::unique_lock<std::mutex>& lock) {
  // The list is taken and the lock dropped before the calls, so a callback may call Read again;
  // each kept callback runs once.
  std::vector<std::function<void()>> waiting = std::exchange(waiting_, {});
  lock.unlock();
  for (auto& wake : waiting) wake();
}

PageStream::Piece PageStream::Read(std::size_t offset, std::size_t max,
                                   std::function<void()> wake) {
  std::lock_guard lock(mu_);
  Piece piece;
  bool broken = false;
  // An offset at or past size_ yields an empty piece.
  if (offset < size_) {
    const std::size_t count = std::min(max, size_ - offset);
    if (spool_ != nullptr) {
      piece.bytes.resize(count);
      // fseek takes a long, so an offset beyond its range is treated as a failed read.
      const bool placed = offset <= static_cast<std::size_t>(std::numeric_limits<long>::max()) &&
                          std::fseek(spool_, static_cast<long>(offset), SEEK_SET) == 0;
      const std::size_t got = placed ? std::fread(piece.bytes.data(), 1, count, spool_) : 0;
      piece.bytes.resize(got);
      broken = got < count;
    } else {
      // After a complete Finish the bytes live in content_ and growing_ is empty.
      const std::string& bytes = content_ ? *content_ : growing_;
      piece.bytes = bytes.substr(offset, count);
    }
  }
  // A file that cannot be read back ends the page as cut.
  piece.done = broken || (done_ && offset + piece.bytes.size() >= size_);
  piece.complete = piece.done && complete_ && !broken;
  // A wake is kept only for a piece that is empty and not done; otherwise the caller already has
  // something to act on.
  if (piece.bytes.empty() && !piece.done && wake) waiting_.push_back(std::move(wake));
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

// Any entry present belongs to a stream not yet taken (TakePageStream erases entries), and it is
// replaced.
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
  // The entry is erased whether or not the stream is handed out, so a second take for the path
  // yields null.
  streams.erase(it);
  if (!stream) return nullptr;
  std::lock_guard stream_lock(stream->mu_);
  // A stream that has already finished has nothing left to feed.
  if (stream->taken_ || stream->done_) return nullptr;
  stream->taken_ = true;
  return stream;
}

}  // namespace evidor::desk
