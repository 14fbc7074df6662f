/*
 * Packs bytes into one gzip member and unpacks any number of members set end to end, using zlib.
 * Reading goes through one class that accepts input in pieces and remembers where the last
 * complete member ended. That mark lets gunzip refuse input that stops midway, and lets a file
 * with a torn end be cut back to its whole members.
 */
#include "base/gzip.h"

#include <array>
#include <memory>

#define ZLIB_CONST
#include <zlib.h>

#include "base/error.h"

namespace tesmar {
namespace {

// Adding 16 to the window bits makes zlib use the gzip header and trailer instead of its own.
constexpr int GZIP_WINDOW = MAX_WBITS + 16;
constexpr int MEMORY_LEVEL = 8;

using StreamEnd = std::unique_ptr<z_stream, int (*)(z_stream*)>;

void read_from(z_stream& stream, std::string_view input) {
  stream.next_in = reinterpret_cast<const Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
}

void write_into(z_stream& stream, char* output, size_t size) {
  stream.next_out = reinterpret_cast<Bytef*>(output);
  stream.avail_out = static_cast<uInt>(size);
}

void expect(int wanted, int status) {
  if (status != wanted) throw Error("GzipError", zError(status));
}

// Inflates members that arrive in pieces.
class MemberReader {
 public:
  MemberReader() { expect(Z_OK, inflateInit2(&stream_, GZIP_WINDOW)); }

  // A member may span several calls, as the stream keeps its state between them. Bytes after a
  // member must begin another one, or inflate reports an error and this throws.
  void feed(std::string_view input, const std::function<void(std::string_view)>& take) {
    read_from(stream_, input);
    std::array<char, 65536> piece;
    while (stream_.avail_in > 0) {
      write_into(stream_, piece.data(), piece.size());
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status != Z_STREAM_END) expect(Z_OK, status);
      take({piece.data(), piece.size() - stream_.avail_out});
      if (status != Z_STREAM_END) continue;
      // The reset sets total_in back to 0 but leaves the unread input in place, so the sum grows
      // by one member at a time.
      whole_bytes_ += static_cast<int64_t>(stream_.total_in);
      inflateReset(&stream_);
    }
  }

  // The input up to the end of the last complete member.
  int64_t whole_bytes() const { return whole_bytes_; }

 private:
  z_stream stream_{};
  // Declared after stream_, so that it ends the stream while that still exists.
  const StreamEnd end_{&stream_, inflateEnd};
  int64_t whole_bytes_ = 0;
};

}  // namespace

std::string gzip(std::string_view bytes) {
  z_stream stream{};
  read_from(stream, bytes);
  expect(Z_OK, deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GZIP_WINDOW, MEMORY_LEVEL,
                            Z_DEFAULT_STRATEGY));
  const StreamEnd end(&stream, deflateEnd);
  // The bound is large enough for the whole result, so a single deflate call must reach the end of
  // the stream.
  std::string member(deflateBound(&stream, bytes.size()), '\0');
  write_into(stream, member.data(), member.size());
  expect(Z_STREAM_END, deflate(&stream, Z_FINISH));
  member.resize(stream.total_out);
  return member;
}

std::string gunzip(std::string_view compressed) {
  std::string bytes;
  MemberReader reader;
  reader.feed(compressed, [&](std::string_view piece) { bytes += piece; });
  // Input that stops inside a member throws here. Empty input gives an empty result.
  if (reader.whole_bytes() != std::ssize(compressed)) expect(Z_OK, Z_BUF_ERROR);
  return bytes;
}

int64_t drop_torn_member(const fs::path& file) {
  MemberReader reader;
  File source = File::open(file);
  source.read_pieces([&](std::string_view piece) { reader.feed(piece, [](std::string_view) {}); });
  // If members end at bytes 400 and 900 of a 1,000-byte file, 100 are torn and the file is cut to
  // 900. Damaged data throws earlier, before anything is cut.
  const int64_t torn = source.size() - reader.whole_bytes();
  if (torn > 0) File::update(file).truncate(reader.whole_bytes());
  return torn;
}

}  // namespace tesmar
