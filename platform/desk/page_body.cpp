/*
 * Pull reads the page stream from offset_ on, converts the bytes with AppendLocalAddresses and
 * hands them out. Output is held back until InjectBridge can place the bridge. Bytes cut inside a
 * tag, comment, script or style stay in pending_ until more arrive. Past while_written_ bytes,
 * Pull waits while WaitDone returns true.
 */
#include "platform/desk/page_body.h"

#include <algorithm>
#include <utility>

#include "platform/desk/desk_page.h"
#include "platform/desk/page_addresses.h"

namespace evidor::desk::page {

PageBody::PageBody(std::shared_ptr<PageStream> stream, std::string bridge,
                   std::size_t while_written)
    : stream_(std::move(stream)), bridge_(std::move(bridge)), while_written_(while_written) {}

http::BodySource::Next PageBody::Pull(std::string& piece, std::function<void()> wake) {
  for (;;) {
    std::size_t max = kPiece;
    if (offset_ >= while_written_) {
      if (stream_->WaitDone(wake)) return Next::kWait;
    } else {
      max = std::min(max, while_written_ - offset_);
    }
    PageStream::Piece read = stream_->Read(offset_, max, wake);
    if (read.bytes.empty() && !read.done) return Next::kWait;
    if (read.done && !read.complete) return Next::kFail;
    offset_ += read.bytes.size();
    pending_ += read.bytes;
    std::size_t used = AppendLocalAddresses(pending_, read.done, out_);
    pending_.erase(0, used);
    if (!bridged_) {
      // The bridge waits for a head tag, kHeadWindow bytes of output or the page's end, so it is
      // placed just as for the whole page.
      if (!read.done && out_.size() < kHeadWindow && !HasHeadTag(out_)) continue;
      out_ = InjectBridge(out_, bridge_);
      bridged_ = true;
    }
    if (out_.empty()) {
      if (read.done) return Next::kEnd;
      continue;
    }
    piece = std::exchange(out_, {});
    return Next::kPiece;
  }
}

}  // namespace evidor::desk::page
