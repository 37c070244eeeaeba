#pragma once
// A page file while the program writes it: the writer hands every piece it wrote to the
// file to the stream as well, and the desk sends the pieces to the browser as they come,
// so the page shows its first rows long before its last are written. The file itself is
// written exactly as without a stream.
//
// Whoever is to show a page that is about to be written opens a stream for its path
// (OpenPageStream); the writer of that file takes it (TakePageStream) and feeds it.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace evidor::desk {

class PageStream {
 public:
  // A page longer than this is kept in a temporary file rather than in memory, so that a
  // list of any length is shown in bounded memory.
  static constexpr std::size_t kKeptInMemory = 8 * 1024 * 1024;

  explicit PageStream(std::string path, std::size_t kept_in_memory = kKeptInMemory);
  // A page that is complete already.
  PageStream(std::string path, std::shared_ptr<const std::string> content);
  ~PageStream();
  PageStream(const PageStream&) = delete;
  PageStream& operator=(const PageStream&) = delete;

  const std::string& path() const { return path_; }

  // The writer: the next bytes of the file; then Finish, with `complete` false when the
  // file was abandoned half-written. Calls after Finish are ignored.
  void Append(std::string_view bytes);
  void Finish(bool complete);

  struct Piece {
    std::string bytes;
    bool done = false;      // the writer finished (bytes are the last ones when empty)
    bool complete = false;  // … and wrote the whole file
  };
  // At most `max` bytes from `offset` on. When there are none yet and the writer has
  // not finished, `wake` is kept and called once (on the writer's thread) when more
  // bytes come or the writer finishes.
  Piece Read(std::size_t offset, std::size_t max, std::function<void()> wake = nullptr);

  // Keeps `wake` to call once (on the writer's thread) when the writer finishes: true,
  // or false (and `wake` dropped) when it has finished already.
  bool WaitDone(std::function<void()> wake);

  bool done() const;
  // The whole page once the writer finished it completely, when it was kept in memory;
  // null before, after an abandoned write, and for a page kept in a file (Read gives
  // that one piece by piece).
  std::shared_ptr<const std::string> content() const;

 private:
  void WakeAll(std::unique_lock<std::mutex>& lock);
  // Moves the bytes so far into the temporary file; false when none can be made (the
  // page then stays in memory).
  bool Spill();

  const std::string path_;
  const std::size_t kept_in_memory_;
  mutable std::mutex mu_;
  std::string growing_;                          // while being written, in memory
  std::shared_ptr<const std::string> content_;  // once complete, in memory
  std::FILE* spool_ = nullptr;                   // or every byte so far, in this file
  std::string spool_name_;                       // its name while it could not be removed
  std::size_t size_ = 0;                         // bytes written so far
  bool spill_failed_ = false;
  bool done_ = false;
  bool complete_ = false;
  bool taken_ = false;
  std::vector<std::function<void()>> waiting_;       // for the next bytes
  std::vector<std::function<void()>> waiting_done_;  // for the end

  friend std::shared_ptr<PageStream> TakePageStream(const std::string& path);
};

// A stream for the page file `path` that is about to be written; it replaces any earlier
// stream for the same path not taken by a writer yet.
std::shared_ptr<PageStream> OpenPageStream(const std::string& path);
// The writer of `path`: the stream opened for it, once (null when nobody waits for it).
std::shared_ptr<PageStream> TakePageStream(const std::string& path);

}  // namespace evidor::desk
