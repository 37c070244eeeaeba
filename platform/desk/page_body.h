#pragma once
// A page as a frame gets it: its addresses made local (page_addresses.h) and the bridge
// script right after its head tag, sent piece by piece as the page's bytes come, so the
// frame parses and paints the first rows while the rest is still on its way, and every
// row it shows already has the bridge behind its links.
//
// While the page is still being written only its first screens go out. A frame shares
// the desk page's renderer, and a long table growing in it keeps that renderer busy
// laying the table out again and again, so the desk could not draw the question that
// Esc brings while the list is written. The rest follows once the page is whole.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/desk/http_server.h"
#include "platform/desk/page_stream.h"

namespace evidor::desk::page {

class PageBody : public http::BodySource {
 public:
  PageBody(std::shared_ptr<PageStream> stream, std::string bridge,
           std::size_t while_written = kWhileWritten);

  Next Pull(std::string& piece, std::function<void()> wake) override;

  // The bridge goes after a head (or html) tag within this many bytes of the page's
  // start, else in front of everything.
  static constexpr std::size_t kHeadWindow = 4096;
  // The most bytes of the page taken in one piece.
  static constexpr std::size_t kPiece = 256 * 1024;
  // The bytes of a page sent before it is whole: a maximised window's worth of rows of
  // a wide list.
  static constexpr std::size_t kWhileWritten = 128 * 1024;

 private:
  std::shared_ptr<PageStream> stream_;
  std::string bridge_;
  std::size_t while_written_;
  bool bridged_ = false;
  std::size_t offset_ = 0;  // bytes of the page read from the stream
  std::string pending_;     // read, not yet converted (a construct cut by a piece's end)
  std::string out_;         // converted, held back until the bridge is in
};

}  // namespace evidor::desk::page
