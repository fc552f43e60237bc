#pragma once

#include <QNetworkReply>

/// The size limit of a network answer, shared by the program's backend
/// requests and the stand-alone updater's release query.
namespace answerlimit {

/// How far past its limit an answer may be read before it is aborted
/// (bytes): the network layer stops short of a full read buffer by up to one
/// socket read (64 KiB seen on loopback), so the allowance is four of them.
constexpr qint64 kReadAheadBytes = 256 * 1024;

/// Aborts `reply` once its declared length or the bytes received pass
/// `maxBytes`; wasTooLarge then says so. The reply's read buffer is bounded
/// to `maxBytes` + kReadAheadBytes, so the network layer never holds more
/// than that of an answer, however long the server keeps sending.
/// Call before the request starts (right after it was created).
void limitAnswer(QNetworkReply* reply, qint64 maxBytes);

/// Whether limitAnswer aborted `reply` for its size.
bool wasTooLarge(const QNetworkReply* reply);

} // namespace answerlimit
