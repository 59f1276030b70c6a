// Answers without a length, sent as fast as loopback allows: what the application takes in of one
// that is larger than its limit stays within a few hundred kilobytes of that limit, however long the
// sender goes on. The kernel's buffers of the connection are kept small and fixed, so that what the
// sender got out is what the process took in, give or take those buffers.
#include "TestSupport.h"

#include "platform/BuildSettings.h"
#include "services/HttpService.h"
#include "services/device/CachedImageLoader.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <string>
#include <thread>

using namespace sv;

namespace {

constexpr int kKernelBuffer = 64 * 1024; // asked of each side; the kernel doubles it

int port(const sockaddr_storage &address)
{
    return address.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port) : -1;
}

// Fixes the receive buffer of this process's own end of the connection from `clientPort` to
// `serverPort` (the kernel would otherwise let it grow to tens of megabytes).
bool fixClientBuffer(int clientPort, int serverPort)
{
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &name : fds) {
        const int fd = name.toInt();
        sockaddr_storage local {}, peer {};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0
            || ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0)
            continue;
        if (port(local) == clientPort && port(peer) == serverPort)
            return ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kKernelBuffer, sizeof kKernelBuffer) == 0;
    }
    return false;
}

// Sends an endless body in chunks (no length) and counts what the kernel took from it.
class FastSender {
public:
    FastSender()
    {
        m_server.set_socket_options([](int sock) {
            const int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            ::setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &kKernelBuffer, sizeof kKernelBuffer); // the accepted ones too
        });
        m_server.Get("/endless", [this](const httplib::Request &request, httplib::Response &response) {
            m_fixed = fixClientBuffer(request.remote_port, m_port);
            response.set_chunked_content_provider("image/png", [this](size_t, httplib::DataSink &sink) {
                static const std::string block(16 * 1024, '7');
                if (!sink.write(block.data(), block.size()))
                    return false;
                m_sent += qint64(block.size());
                return m_sent < kGiveUp;
            });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        EXPECT_TRUE(test::waitUntil([this] { return m_server.is_running(); }));
    }
    ~FastSender()
    {
        m_server.stop();
        m_thread.join();
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/endless").arg(m_port); }
    qint64 sent() const { return m_sent; }
    bool fixed() const { return m_fixed; }
    void reset() { m_sent = 0; m_fixed = false; }

    static constexpr qint64 kGiveUp = 1024 * 1024 * 1024;

private:
    httplib::Server m_server;
    int m_port = -1;
    std::thread m_thread;
    std::atomic<qint64> m_sent{0};
    std::atomic<bool> m_fixed{false};
};

// The most the sender may get out beyond the limit: what Qt may hold unread, the kernel's buffers of
// both ends, and a chunk in flight.
constexpr qint64 kAllowance = HttpService::kReadBufferSize + 4 * 2 * kKernelBuffer + 1024 * 1024;

} // namespace

TEST(BodyMemory, AnAnswerWithoutALengthIsTakenInNoFurtherThanItsLimit)
{
    test::TempHome home;
    FastSender sender;

    // An answer to a request (JSON).
    const qint64 answerLimit = HttpService::answerLimit();
    const auto answer = test::runTask(HttpService().request<QJsonDocument>(HttpRequestType::get, sender.url()));
    EXPECT_EQ(answer.statusCode, -2);
    EXPECT_EQ(answer.failure, HttpFailure::tooLarge);
    EXPECT_TRUE(sender.fixed());
    EXPECT_GT(sender.sent(), answerLimit);
    EXPECT_LE(sender.sent(), answerLimit + kAllowance) << "taken in past the limit: " << (sender.sent() - answerLimit);

    // An image, through the image cache.
    sender.reset();
    QTemporaryDir cache;
    CachedImageLoader loader(cache.path());
    const qint64 imageLimit = HttpService::downloadLimit(DownloadKind::image);
    const ImageLoadResult image = test::runTask(loader.load(QUrl(sender.url())));
    EXPECT_EQ(image.phase, ImagePhase::failure);
    EXPECT_TRUE(sender.fixed());
    EXPECT_GT(sender.sent(), imageLimit);
    EXPECT_LE(sender.sent(), imageLimit + kAllowance) << "taken in past the limit: " << (sender.sent() - imageLimit);
    EXPECT_TRUE(QDir(cache.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "nothing of it is kept";
}
