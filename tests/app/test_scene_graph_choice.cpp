// The choice of the scene graph's back end: the child's answer, and the answer remembered for a driver.

#include "TestSupport.h"

#include "app/shell/SceneGraphChoice.h"

#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sv;

namespace {

// A child that answers `renderer` (or fails with `exitCode`), counting its runs in `runs`.
SceneGraphChoice::Setup setupWith(const QTemporaryDir &dir, const QByteArray &driver, const QString &renderer, int exitCode = 0)
{
    SceneGraphChoice::Setup setup;
    setup.program = QStringLiteral("/bin/sh");
    setup.arguments = {QStringLiteral("-c"), QStringLiteral("echo x >> '%1'; echo '%2'; exit %3")
                                                 .arg(dir.filePath(QStringLiteral("runs")), renderer)
                                                 .arg(exitCode)};
    setup.memoryFile = dir.filePath(QStringLiteral("renderer"));
    setup.driver = driver;
    setup.recheckDelayMs = 0;
    return setup;
}

int runs(const QTemporaryDir &dir)
{
    QFile file(dir.filePath(QStringLiteral("runs")));
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

QByteArray memory(const QTemporaryDir &dir)
{
    QFile file(dir.filePath(QStringLiteral("renderer")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeMemory(const QTemporaryDir &dir, const QByteArray &text)
{
    QFile file(dir.filePath(QStringLiteral("renderer")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(SceneGraphChoice, TheChildsAnswerDecidesAndIsRememberedForItsDriver)
{
    struct Case {
        const char *renderer;
        int exitCode;
        bool software;
    };
    for (const Case &c : {Case{"llvmpipe (LLVM 15.0.6, 256 bits)", 0, true}, Case{"Mesa Intel(R) UHD Graphics 620", 0, false},
                          Case{"", 0, true}, Case{"Mesa Intel(R) UHD Graphics 620", 1, true}}) {
        SCOPED_TRACE(c.renderer);
        QTemporaryDir dir;
        SceneGraphChoice choice(setupWith(dir, "driver-a", QString::fromLatin1(c.renderer), c.exitCode));
        choice.start();
        EXPECT_EQ(choice.apply(), c.software);
        EXPECT_EQ(runs(dir), 1);
        EXPECT_EQ(memory(dir), "driver-a\n" + QByteArray(c.exitCode == 0 ? c.renderer : "") + "\n");
    }
}

// A launch on the same driver decides from the remembered answer without waiting for the child, and
// asks it only afterwards: a new answer is kept for the launch after.
TEST(SceneGraphChoice, ARememberedAnswerDecidesAtOnceAndIsCheckedAfterwards)
{
    QTemporaryDir dir;
    writeMemory(dir, "driver-a\nllvmpipe (LLVM 15.0.6, 256 bits)\n");
    {
        SceneGraphChoice choice(setupWith(dir, "driver-a", QStringLiteral("Mesa Intel(R) UHD Graphics 620")));
        choice.start();
        EXPECT_EQ(runs(dir), 0);
        EXPECT_TRUE(choice.apply());
        ASSERT_TRUE(test::waitUntil([&] { return memory(dir) == "driver-a\nMesa Intel(R) UHD Graphics 620\n"; }));
        EXPECT_EQ(runs(dir), 1);
    }
    SceneGraphChoice next(setupWith(dir, "driver-a", QStringLiteral("Mesa Intel(R) UHD Graphics 620")));
    next.start();
    EXPECT_FALSE(next.apply());
}

// Another driver (or another version of it) is asked before the window, as on the first launch.
TEST(SceneGraphChoice, AnAnswerOfAnotherDriverIsNotTaken)
{
    QTemporaryDir dir;
    writeMemory(dir, "driver-a\nMesa Intel(R) UHD Graphics 620\n");
    SceneGraphChoice choice(setupWith(dir, "driver-b", QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)")));
    choice.start();
    EXPECT_TRUE(choice.apply());
    EXPECT_EQ(runs(dir), 1);
    EXPECT_EQ(memory(dir), "driver-b\nllvmpipe (LLVM 15.0.6, 256 bits)\n");
}

TEST(SceneGraphChoice, AFixedBackEndIsLeftAlone)
{
    QTemporaryDir dir;
    SceneGraphChoice::Setup setup = setupWith(dir, "driver-a", QStringLiteral("llvmpipe"));
    setup.fixed = true;
    SceneGraphChoice choice(setup);
    choice.start();
    EXPECT_FALSE(choice.apply());
    EXPECT_EQ(runs(dir), 0);
    EXPECT_TRUE(memory(dir).isEmpty());
}
