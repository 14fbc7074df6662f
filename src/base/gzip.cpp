#include "base/gzip.h"

#include <array>
#include <memory>

#define ZLIB_CONST
#include <zlib.h>

#include "base/error.h"

namespace tesmar {
namespace {

constexpr int GZIP_WINDOW = MAX_WBITS + 16;
constexpr int MEMORY_LEVEL = 8;

using StreamEnd = std::unique_ptr<z_stream, int (*)(z_stream*)>;

z_stream stream_over(std::string_view input) {
  return {.next_in = reinterpret_cast<const Bytef*>(input.data()),
          .avail_in = static_cast<uInt>(input.size())};
}

void write_into(z_stream& stream, char* output, size_t size) {
  stream.next_out = reinterpret_cast<Bytef*>(output);
  stream.avail_out = static_cast<uInt>(size);
}

void expect(int wanted, int status) {
  if (status != wanted) throw Error("GzipError", zError(status));
}

}  // namespace

std::string gzip(std::string_view bytes) {
  z_stream stream = stream_over(bytes);
  expect(Z_OK, deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GZIP_WINDOW, MEMORY_LEVEL,
                            Z_DEFAULT_STRATEGY));
  const StreamEnd end(&stream, deflateEnd);
  std::string member(deflateBound(&stream, bytes.size()), '\0');
  write_into(stream, member.data(), member.size());
  expect(Z_STREAM_END, deflate(&stream, Z_FINISH));
  member.resize(stream.total_out);
  return member;
}

std::string gunzip(std::string_view compressed) {
  z_stream stream = stream_over(compressed);
  expect(Z_OK, inflateInit2(&stream, GZIP_WINDOW));
  const StreamEnd end(&stream, inflateEnd);
  std::string bytes;
  std::array<char, 65536> piece;
  for (int status = Z_STREAM_END; status != Z_STREAM_END || stream.avail_in > 0;) {
    if (status == Z_STREAM_END) inflateReset(&stream);
    write_into(stream, piece.data(), piece.size());
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_STREAM_END) expect(Z_OK, status);
    bytes.append(piece.data(), piece.size() - stream.avail_out);
  }
  return bytes;
}

}  // namespace tesmar
