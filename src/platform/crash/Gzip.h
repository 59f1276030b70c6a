#pragma once

#include <QByteArray>

#include <optional>

namespace sv::platform::crash {

// A complete gzip stream (RFC 1952) holding `data`.
QByteArray gzipCompress(const QByteArray &data);
// The contents of a gzip stream; nothing when `gz` is not one (zlib or raw deflate streams included).
std::optional<QByteArray> gzipDecompress(const QByteArray &gz);

} // namespace sv::platform::crash
