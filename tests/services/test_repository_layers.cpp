// Layer downloads and the media cache against the stand-in backend.
#include "test_repository_fixture.h"

#include "platform/BuildSettings.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <functional>

using namespace sv;
using sv::test::readFile;
using sv::test::runTask;
using sv::test::writeFile;

namespace {

// Fixture for tests that judge a repository call by its traces: the files it leaves in the cache
// folder, the requests the backend has journalled and the analytics events it sent. The helpers
// only read these traces, so a test can call them between two steps without changing the result.
class LayerCacheTest : public test::RepositoryTest {
protected:
    QString cached(const QString &name) const { return repository.cacheDirectory() + QLatin1Char('/') + name; }
    QStringList cacheEntries() const
    {
        QDir dir(repository.cacheDirectory());
        // Hidden and System are in the filter so that a leftover dot file or a link whose target
        // is gone is listed too; without them a check for an empty cache could miss a
        // half-finished file. NoDotAndDotDot keeps an empty folder an empty list.
        QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Sorting again makes the order case-sensitive, whatever QDir chose: digits come before
        // capitals and capitals before small letters. Expected lists are written in that order,
        // for example 40_1200.jpg, 50_1200.jpg, folder-link.
        names.sort();
        return names;
    }
    QStringList paths() const
    {
        QStringList result;
        // The journal's order is kept, so a test can check which request came first as well as how
        // many there were. Paths under /__standin are left out because the tests use them to steer
        // the backend.
        for (const auto &request : standin->journal())
            if (!request.path.startsWith(QLatin1String("/__standin")))
                result.append(request.method + QLatin1Char(' ') + request.path);
        return result;
    }
    QStringList downloadEvents() const
    {
        QStringList values;
        for (const auto &call : analytics->tracked())
            if (call.text == QLatin1String("layer_downloaded"))
                values.append(call.properties.value_or(AnalyticProperties{}).value(QStringLiteral("value")).toString());
        return values;
    }

    // Resources of our own for the built-in layers.
    void useResources()
    {
        resources = std::make_unique<QTemporaryDir>();
        writeFile(resources->filePath(QStringLiteral("7_320.mp3")), "built-in layer 7");
        writeFile(resources->filePath(QStringLiteral("Layer101.mp3")), "built-in layer 101");
        // The picture is real image data but saved as PNG, while the cache holds pictures as .jpg.
        // That lets the test of built-in layers see that the picture is converted on its way to
        // the cache.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(resources->filePath(QStringLiteral("101_1200.png"))));
        savedResources = qgetenv("SONVALE_RESOURCES");
        qputenv("SONVALE_RESOURCES", QFile::encodeName(resources->path()));
    }
    // The variable belongs to the whole process, so a test that called useResources would
    // otherwise hand its folder, deleted with the fixture, to the tests that run after it. A set
    // resources pointer is the sign that there is something to put back.
    void TearDown() override
    {
        if (resources)
            qputenv("SONVALE_RESOURCES", savedResources);
    }

    std::unique_ptr<QTemporaryDir> resources;
    QByteArray savedResources;
};

} // namespace

TEST_F(LayerCacheTest, CacheLivesInTheApplicationsMediaFolder)
{
    EXPECT_EQ(repository.cacheDirectory(), platform::Paths::mediaCacheDir());
    EXPECT_TRUE(repository.cacheDirectory().startsWith(home.path()));
    EXPECT_EQ(SonvaleRepository::layerCacheFileNames(205),
              std::pair(QStringLiteral("205_1200.jpg"), QStringLiteral("Layer205.mp3")));
}

TEST_F(LayerCacheTest, DownloadsOnceIntoTheCache)
{
    EXPECT_FALSE(repository.isLayerCached(205));
    const auto files = runTask(repository.downloadLayer(205));
    ASSERT_TRUE(files);
    EXPECT_EQ(files->first, QUrl::fromLocalFile(cached(QStringLiteral("205_1200.jpg"))));
    EXPECT_EQ(files->second, QUrl::fromLocalFile(cached(QStringLiteral("Layer205.mp3"))));
    EXPECT_EQ(readFile(files->first.toLocalFile()), test::layerPicture());
    EXPECT_EQ(readFile(files->second.toLocalFile()), QByteArray("audio of layer 205"));
    EXPECT_TRUE(repository.isLayerCached(205));

    const auto layers = standin->requests(QStringLiteral("/layers"));
    ASSERT_EQ(layers.size(), 1);
    EXPECT_EQ(layers[0].json(), (QJsonObject{{QStringLiteral("layer_ids"), QJsonArray{205}}}));
    EXPECT_EQ(layers[0].header(QStringLiteral("authorization")), QStringLiteral("test-id-token"));
    // The exact list also fixes the order: the layer is looked up, then the picture is fetched,
    // then the audio. Later tests build on this, as a failing picture must leave the audio
    // unrequested.
    EXPECT_EQ(paths(), (QStringList{QStringLiteral("POST /layers"), QStringLiteral("GET /media/205_1200.jpg"),
                                    QStringLiteral("GET /media/Layer205.mp3")}));
    EXPECT_EQ(downloadEvents(), QStringList{QStringLiteral("205")});

    // Cached: no network the second time.
    EXPECT_EQ(runTask(repository.downloadLayer(205)), files);
    EXPECT_EQ(paths().size(), 3);

    // One file missing: both are fetched again.
    QFile::remove(files->second.toLocalFile());
    EXPECT_FALSE(repository.isLayerCached(205));
    ASSERT_TRUE(runTask(repository.downloadLayer(205)));
    // Three more requests, 3 + 3 = 6: losing the audio alone repeats the layer request and the
    // picture download as well.
    EXPECT_EQ(paths().size(), 6);
    EXPECT_TRUE(repository.isLayerCached(205));
}

TEST_F(LayerCacheTest, AnAnswerThatNamesAnotherLayerIsRefused)
{
    const QString base = standin->baseUrl();
    // Whatever id an entry carries, its addresses are those of layer 205, which the backend can
    // serve. A refusal can therefore come only from the ids listed and not from a failed download.
    const auto entry = [&](qint64 id) {
        return QJsonObject{{QStringLiteral("layer_id"), id},
                           {QStringLiteral("image_url"), QString(base + QStringLiteral("/media/205_1200.jpg"))},
                           {QStringLiteral("audio_url"), QString(base + QStringLiteral("/media/Layer205.mp3"))}};
    };
    struct Case {
        const char *name;
        qint64 asked;
        QJsonArray listed;
    };
    // In the second and third case the layer asked for is in the list, yet one foreign id beside
    // it is enough to have the whole answer refused, whichever of the two comes first.
    const Case cases[] = {
        {"another layer only", -5, {entry(9003)}},
        {"another layer first", 205, {entry(300), entry(205)}},
        {"another layer besides", 205, {entry(205), entry(300)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const test::Standin::Answer answer{
            200, QJsonDocument(QJsonObject{{QStringLiteral("layer_data"), c.listed}}).toJson()};
        standin->script(QStringLiteral("POST"), QStringLiteral("/layers"), answer);
        const auto refused = runTask(repository.requestLayer(c.asked));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), ServiceError::badAnswer(200));

        // A scripted answer serves a single request, so it is set up again for the second call.
        // requestLayer shows the error itself; downloadLayer shows that nothing follows from it:
        // no file, no event, no audio request.
        standin->script(QStringLiteral("POST"), QStringLiteral("/layers"), answer);
        EXPECT_FALSE(runTask(repository.downloadLayer(c.asked)));
        EXPECT_TRUE(cacheEntries().isEmpty());
        EXPECT_TRUE(downloadEvents().isEmpty());
        EXPECT_EQ(standin->requests(QStringLiteral("/media/Layer205.mp3")).size(), 0);
    }
}

TEST_F(LayerCacheTest, AnErrorPageIsNeverStored)
{
    standin->script(QStringLiteral("GET"), QStringLiteral("/media/Layer205.mp3"),
                    {404, "<html>not found</html>", QStringLiteral("text/html")});
    EXPECT_FALSE(runTask(repository.downloadLayer(205)));
    // The picture arrived before the audio failed, yet it is not kept on its own, and the HTML of
    // the 404 is not stored under the audio's name either.
    EXPECT_EQ(cacheEntries(), QStringList());
    EXPECT_FALSE(repository.isLayerCached(205));
    EXPECT_EQ(downloadEvents(), QStringList{QStringLiteral("205")}); // sent before the downloads

    // The next attempt fetches both again.
    ASSERT_TRUE(runTask(repository.downloadLayer(205)));
    EXPECT_EQ(readFile(cached(QStringLiteral("Layer205.mp3"))), QByteArray("audio of layer 205"));
    EXPECT_EQ(standin->requests(QStringLiteral("/media/205_1200.jpg")).size(), 2);

    // Straight downloads: an error status, an empty answer or an address that is not https give nothing.
    standin->script(QStringLiteral("GET"), QStringLiteral("/media/x.mp3"), {500, "oops", QStringLiteral("text/plain")});
    EXPECT_FALSE(runTask(
        repository.downloadToCache(standin->baseUrl() + QStringLiteral("/media/x.mp3"), QStringLiteral("T.mp3"))));
    standin->script(QStringLiteral("GET"), QStringLiteral("/media/y.mp3"), {200, {}, QStringLiteral("audio/mpeg")});
    EXPECT_FALSE(runTask(
        repository.downloadToCache(standin->baseUrl() + QStringLiteral("/media/y.mp3"), QStringLiteral("T.mp3"))));
    const QString outside = media->filePath(QStringLiteral("Layer205.mp3"));
    EXPECT_FALSE(runTask(repository.downloadToCache(QUrl::fromLocalFile(outside).toString(), QStringLiteral("T.mp3"))));
    EXPECT_FALSE(
        runTask(repository.downloadToCache(QStringLiteral("http://example.org/a.mp3"), QStringLiteral("T.mp3"))));
    // A name that would leave the cache is refused before anything is fetched.
    EXPECT_FALSE(runTask(repository.downloadToCache(standin->baseUrl() + QStringLiteral("/media/Layer205.mp3"),
                                                    QStringLiteral("../escaped.mp3"))));
    // The four refused addresses above share the target T.mp3, so this one check covers them
    // together.
    EXPECT_FALSE(QFileInfo::exists(cached(QStringLiteral("T.mp3"))));
    EXPECT_FALSE(QFileInfo::exists(repository.cacheDirectory() + QStringLiteral("/../escaped.mp3")));
}

TEST_F(LayerCacheTest, NothingOfALayerThatFailedHalfWayStays)
{
    const QString image = QStringLiteral("/media/205_1200.jpg");
    const QString audio = QStringLiteral("/media/Layer205.mp3");
    const auto answer = [](const char *type, QJsonObject members) {
        members.insert(QStringLiteral("contentType"), QString::fromLatin1(type));
        return members;
    };
    const QJsonValue audioBody(QStringLiteral("audio of layer 205"));
    struct Case {
        const char *name;
        QString failing; // the file whose answer is spoilt
        QJsonObject answer;
        const char *limit = nullptr; // the download limit set to 10 bytes for the case
    };
    // The 11 bytes of "0123456789A" are one more than the limit of 10, and the 18 bytes of "audio
    // of layer 205" are past it too; cut after 9, the same text is half there. 1 << 20 asks for
    // 1048576 bytes of filling, to show that size alone does not make a picture.
    const Case cases[] = {
        {"image answered 500", image,
         answer("text/plain", {{QStringLiteral("status"), 500}, {QStringLiteral("body"), QStringLiteral("oops")}})},
        {"image empty", image, answer("image/jpeg", {})},
        {"image past its limit", image, answer("image/jpeg", {{QStringLiteral("body"), QStringLiteral("0123456789A")}}),
         "SONVALE_DOWNLOADS_MAXIMAGEBYTES"},
        {"a megabyte that is no picture", image,
         answer("image/jpeg", {{QStringLiteral("body"), QStringLiteral("garbage ")}, {QStringLiteral("fillBytes"), 1 << 20}})},
        {"audio past its limit", audio, answer("audio/mpeg", {{QStringLiteral("body"), audioBody}}),
         "SONVALE_DOWNLOADS_MAXLAYERAUDIOBYTES"},
        {"audio dropped", audio, answer("audio/mpeg", {{QStringLiteral("drop"), true}})},
        {"audio cut off half-way", audio,
         answer("audio/mpeg", {{QStringLiteral("body"), audioBody}, {QStringLiteral("cutAfter"), 9}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.limit) {
            // The limits are taken from the environment on reload(), so the variable has to be set
            // first. After the case it is unset and the settings are reloaded, or the limit of 10
            // would make later cases fail for the wrong reason.
            qputenv(c.limit, "10");
            platform::BuildSettings::reload();
        }
        // The reset drops both the journal and whatever is left of the scripted answers of the
        // case before. Without it the audio count below would add up over the cases, and an old
        // failure could hit the wrong file.
        standin->reset();
        QJsonObject script = c.answer;
        script.insert(QStringLiteral("method"), QStringLiteral("GET"));
        script.insert(QStringLiteral("path"), c.failing);
        script.insert(QStringLiteral("times"), 4); // however often the transfer is tried again
        standin->post(QStringLiteral("/__standin/script"), QJsonDocument(script).toJson());
        EXPECT_FALSE(runTask(repository.downloadLayer(205)));
        EXPECT_EQ(cacheEntries(), QStringList()) << "nothing half-written, nothing of half a layer";
        EXPECT_FALSE(repository.isLayerCached(205));
        EXPECT_EQ(standin->requests(audio).size(), c.failing == audio ? 1 : 0)
            << "no audio is fetched for a layer without its picture";
        if (c.limit) {
            qunsetenv(c.limit);
            platform::BuildSettings::reload();
        }
    }

    // Two attempts that fail half-way, each on the other file, never add up to a layer.
    standin->reset();
    // The first attempt receives the picture and loses the audio, the second is refused the
    // picture. A picture kept from the first would turn up in the cache check below.
    standin->script(QStringLiteral("GET"), audio, {500, "oops", QStringLiteral("text/plain")});
    EXPECT_FALSE(runTask(repository.downloadLayer(205)));
    standin->script(QStringLiteral("GET"), image, {500, "oops", QStringLiteral("text/plain")});
    EXPECT_FALSE(runTask(repository.downloadLayer(205)));
    EXPECT_FALSE(repository.isLayerCached(205));
    EXPECT_EQ(cacheEntries(), QStringList());

    // Whole, both arrive, private to the listener, in a private folder.
    const auto files = runTask(repository.downloadLayer(205));
    ASSERT_TRUE(files);
    for (const QString &path : {files->first.toLocalFile(), files->second.toLocalFile()})
        EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0)
            << path.toStdString();
    EXPECT_EQ(QFileInfo(repository.cacheDirectory()).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup),
              0);
}

TEST_F(LayerCacheTest, OnlyTwoNonEmptyRegularFilesMakeALayerCached)
{
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("Layer205.mp3"));
    writeFile(outside, "audio somewhere else");
    struct Case {
        const char *name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"an empty image", [&] { writeFile(cached(QStringLiteral("205_1200.jpg")), "");
                                 writeFile(cached(QStringLiteral("Layer205.mp3")), "audio"); }},
        {"a link as audio", [&] { writeFile(cached(QStringLiteral("205_1200.jpg")), "image");
                                  ASSERT_TRUE(QFile::link(outside, cached(QStringLiteral("Layer205.mp3")))); }},
        {"the image alone", [&] { writeFile(cached(QStringLiteral("205_1200.jpg")), "image"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // No layer here has the id -1, so nothing is kept. An empty optional would not do: it
        // leaves audio files in place, as ClearCacheKeepsBothFilesOfTheKeptLayer shows.
        repository.clearCache(-1);
        QFile::remove(cached(QStringLiteral("Layer205.mp3"))); // a link is not cleared
        standin->reset();
        c.plant();
        EXPECT_FALSE(repository.isLayerCached(205));
        const auto files = runTask(repository.downloadLayer(205));
        ASSERT_TRUE(files);
        EXPECT_EQ(standin->requests(QStringLiteral("/layers")).size(), 1) << "fetched again";
        EXPECT_EQ(readFile(files->first.toLocalFile()), test::layerPicture());
        EXPECT_EQ(readFile(files->second.toLocalFile()), QByteArray("audio of layer 205"));
        // The planted link must have been replaced by a file of its own. Together with the check
        // on the outside file after the loop, this shows that the download did not write through
        // the link.
        EXPECT_FALSE(QFileInfo(files->second.toLocalFile()).isSymLink());
        EXPECT_TRUE(repository.isLayerCached(205));
    }
    EXPECT_EQ(readFile(outside), QByteArray("audio somewhere else"));
}

TEST_F(LayerCacheTest, LayerRequestFailures)
{
    // 401: reported, absent, no download event.
    standin->script(QStringLiteral("POST"), QStringLiteral("/layers"), {401, "{}"});
    EXPECT_FALSE(runTask(repository.downloadLayer(205)));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Failed to get layer, status code: 401")});

    // No layers, or an answer that does not decode: absent, nothing fetched.
    standin->script(QStringLiteral("POST"), QStringLiteral("/layers"), {200, R"({"layer_data": []})"});
    EXPECT_FALSE(runTask(repository.downloadLayer(205)));
    standin->script(QStringLiteral("POST"), QStringLiteral("/layers"),
                    {200, R"({"layer_data": [{"layer_id": "205"}]})"});
    EXPECT_FALSE(runTask(repository.downloadLayer(205)));
    EXPECT_TRUE(downloadEvents().isEmpty());

    // Signed out: nothing sent, nothing reported.
    tokens.signedIn = false;
    EXPECT_FALSE(runTask(repository.downloadLayer(205)));
    // The three are the 401, the empty list and the answer that does not decode; the signed-out
    // call adds none. The message count below is still 1, so of these only the 401 was reported.
    EXPECT_EQ(standin->requests(QStringLiteral("/layers")).size(), 3);
    EXPECT_EQ(messages().size(), 1);
    EXPECT_TRUE(cacheEntries().isEmpty());
}

TEST_F(LayerCacheTest, BuiltInLayersNeedNoNetwork)
{
    useResources();
    // Layer 7 has only 7_320.mp3 and no picture in the resources, yet it counts as cached, while 8
    // has no file at all. This must come after useResources, which points the repository at this
    // folder.
    EXPECT_TRUE(repository.isLayerCached(7));
    EXPECT_FALSE(repository.isLayerCached(8));

    const auto files = runTask(repository.downloadLayer(101));
    ASSERT_TRUE(files);
    EXPECT_TRUE(paths().isEmpty());
    EXPECT_EQ(readFile(files->second.toLocalFile()), QByteArray("built-in layer 101"));
    const QByteArray jpeg = readFile(files->first.toLocalFile());
    // JPEG data begins with the bytes FF D8 FF. The resource was a PNG, so a plain copy to
    // 101_1200.jpg would fail here.
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8\xFF")) << "not JPEG data";
    EXPECT_EQ(cacheEntries(), (QStringList{QStringLiteral("101_1200.jpg"), QStringLiteral("Layer101.mp3")}));
    EXPECT_TRUE(repository.isLayerCached(101));
}

TEST_F(LayerCacheTest, LayerIdFromFileName)
{
    struct Case {
        QString name;
        std::optional<qint64> id;
        QString printed;
    };
    // No id comes back in three of the cases, but only two of them say why on standard output: the
    // audio name is passed over in silence, while the name that is too short and the one whose
    // number cannot be read print their reason. In 5_12000.jpg the longer part after the
    // underscore does not disturb the id 5.
    const Case cases[] = {
        {QStringLiteral("12_1200.jpg"), 12, {}},
        {QStringLiteral("Layer12.mp3"), std::nullopt, {}},
        {QStringLiteral("a"), std::nullopt, QStringLiteral("Filename is empty or too short.")},
        {QStringLiteral("5_12000.jpg"), 5, {}},
        {QStringLiteral("x99999999999999999999_1200.jpg"), std::nullopt,
         QStringLiteral("Extracted substring could not be converted to an integer.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        test::StdoutCapture out;
        EXPECT_EQ(SonvaleRepository::layerIdFromFileName(QUrl::fromLocalFile(QStringLiteral("/cache/") + c.name)),
                  c.id);
        EXPECT_EQ(out.lines(), c.printed.isEmpty() ? QStringList() : QStringList{c.printed});
    }
}

TEST_F(LayerCacheTest, ClearCacheKeepsBothFilesOfTheKeptLayer)
{
    const QStringList files = {QStringLiteral("12_1200.jpg"), QStringLiteral("Layer12.mp3"),
                               QStringLiteral("30_1200.jpg"), QStringLiteral("Layer30.mp3"),
                               QStringLiteral("6F1C2B9E-0000-4000-8000-000000000001.mp3")};
    struct Case {
        std::optional<qint64> keep;
        QStringList left;
    };
    // Keeping layer 12 removes the other three files, the track included. With no id given only
    // the two pictures go, and the audio of both layers and the track stay. The log must have one
    // line for each file gone: 5 - 2 = 3 in the first case and 5 - 3 = 2 in the second.
    const Case cases[] = {
        {12, {QStringLiteral("12_1200.jpg"), QStringLiteral("Layer12.mp3")}},
        {std::nullopt,
         {QStringLiteral("6F1C2B9E-0000-4000-8000-000000000001.mp3"), QStringLiteral("Layer12.mp3"),
          QStringLiteral("Layer30.mp3")}},
    };
    for (const auto &c : cases) {
        for (const auto &name : files)
            writeFile(cached(name), "x");
        test::LogCapture log;
        repository.clearCache(c.keep);
        EXPECT_EQ(cacheEntries(), c.left);
        EXPECT_EQ(log.lines().filter(QStringLiteral("SonvaleRepository.Network: Removed file: ")).size(),
                  files.size() - c.left.size());
        repository.clearCache(-1);
    }
}

TEST_F(LayerCacheTest, ResetNeverFollowsLinksOrLeavesTheCache)
{
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("30_1200.jpg"));
    writeFile(victim, "someone else's file");
    // Each entry tempts a removal in another way: a link named like a picture, a link to a folder,
    // a real directory named like a picture. Only 60_1200.jpg is a regular file, and it is the
    // only one that may go.
    ASSERT_TRUE(QFile::link(victim, cached(QStringLiteral("40_1200.jpg"))));
    ASSERT_TRUE(QFile::link(elsewhere.path(), cached(QStringLiteral("folder-link"))));
    ASSERT_TRUE(QDir(repository.cacheDirectory()).mkdir(QStringLiteral("50_1200.jpg")));
    writeFile(cached(QStringLiteral("60_1200.jpg")), "ours");

    repository.clearCache(std::nullopt);
    repository.clearCache(7);
    EXPECT_EQ(cacheEntries(), (QStringList{QStringLiteral("40_1200.jpg"), QStringLiteral("50_1200.jpg"),
                                           QStringLiteral("folder-link")}));
    EXPECT_EQ(readFile(victim), QByteArray("someone else's file"));

    // Single removals: only a regular file of the cache itself.
    test::LogCapture log;
    repository.removeCachedLayer(QUrl::fromLocalFile(cached(QStringLiteral("40_1200.jpg"))));
    repository.removeCachedLayer(QUrl::fromLocalFile(victim));
    // This address begins with the cache folder's path, yet by way of folder-link it ends at the
    // victim's file. A check on the start of the path alone would let it through.
    repository.removeCachedLayer(QUrl::fromLocalFile(cached(QStringLiteral("folder-link/30_1200.jpg"))));
    repository.removeCachedLayer(QUrl::fromLocalFile(cached(QStringLiteral("missing.mp3"))));
    EXPECT_EQ(log.lines().filter(QStringLiteral("SonvaleRepository.Network: Failed to remove cached layer: ")).size(),
              4);
    EXPECT_EQ(readFile(victim), QByteArray("someone else's file"));
    EXPECT_TRUE(QFileInfo(cached(QStringLiteral("40_1200.jpg"))).isSymLink());

    // The counterpart to the four refusals: a regular file in the cache goes and is logged once.
    // So the calls above failed because of what they named, not because removal never works.
    writeFile(cached(QStringLiteral("track.mp3")), "ours");
    repository.removeCachedLayer(QUrl::fromLocalFile(cached(QStringLiteral("track.mp3"))));
    EXPECT_FALSE(QFileInfo::exists(cached(QStringLiteral("track.mp3"))));
    EXPECT_EQ(log.lines().filter(QStringLiteral("SonvaleRepository.Network: Removed cached file: ")).size(), 1);
}

TEST_F(LayerCacheTest, ACacheFolderThatIsALinkIsNeitherEmptiedNorWrittenThrough)
{
    const QString folder = repository.cacheDirectory();
    const QString above = QFileInfo(folder).path(); // the application's cache folder
    const QStringList names = {QStringLiteral("12_1200.jpg"), QStringLiteral("Layer12.mp3"), QStringLiteral("track.mp3")};
    struct Case {
        const char *name;
        QString linked;  // the folder replaced by a link to someone else's folder
        QString reached; // where the cache's names then lead, under that folder
    };
    // With the cache folder itself linked, a name such as track.mp3 leads to track.mp3 directly
    // under elsewhere. With the folder above linked, the last part of the cache path remains, so
    // the same name leads to media/track.mp3 under elsewhere; the victims are planted to match.
    const Case cases[] = {
        {"the cache folder", folder, QString()},
        {"the folder above it", above, QStringLiteral("/media")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir elsewhere;
        const QString victims = elsewhere.path() + c.reached;
        ASSERT_TRUE(QDir().mkpath(victims));
        for (const auto &name : names)
            writeFile(victims + QLatin1Char('/') + name, "someone else's file");
        ASSERT_TRUE(QDir().rename(c.linked, c.linked + QStringLiteral(".aside")));
        ASSERT_TRUE(QFile::link(elsewhere.path(), c.linked));

        test::LogCapture log;
        repository.clearCache(std::nullopt);
        repository.clearCache(7);
        repository.removeCachedLayer(QUrl::fromLocalFile(cached(QStringLiteral("track.mp3"))));
        EXPECT_FALSE(runTask(repository.downloadLayer(205)));
        EXPECT_FALSE(runTask(repository.downloadToCache(standin->baseUrl() + QStringLiteral("/media/Layer205.mp3"),
                                                        QStringLiteral("track.mp3"))));

        QDir outside(victims);
        // Comparing the full list, hidden files included, shows two things at once: no victim was
        // removed, and nothing new, such as a part of layer 205, was written beside them.
        EXPECT_EQ(outside.entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
        for (const auto &name : names)
            EXPECT_EQ(readFile(outside.filePath(name)), QByteArray("someone else's file")) << name.toStdString();
        EXPECT_EQ(log.lines().filter(QStringLiteral("Removed file")).size(), 0);

        // QFile::remove takes away the link and not the folder it leads to. It has to come before
        // the rename, which cannot put the real folder back while its name is taken.
        ASSERT_TRUE(QFile::remove(c.linked));
        ASSERT_TRUE(QDir().rename(c.linked + QStringLiteral(".aside"), c.linked));
    }
    ASSERT_TRUE(runTask(repository.downloadLayer(205))) << "the real folders work again";
}

TEST_F(LayerCacheTest, ADownloadReplacesALinkInsteadOfWritingThroughIt)
{
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim.mp3"));
    writeFile(victim, "someone else's file");
    // Only the audio name is taken, so layer 205 does not count as cached, and the download goes
    // ahead and meets the link.
    ASSERT_TRUE(QFile::link(victim, cached(QStringLiteral("Layer205.mp3"))));

    ASSERT_TRUE(runTask(repository.downloadLayer(205)));
    EXPECT_EQ(readFile(victim), QByteArray("someone else's file"));
    const QFileInfo audio(cached(QStringLiteral("Layer205.mp3")));
    EXPECT_FALSE(audio.isSymLink());
    EXPECT_EQ(readFile(audio.filePath()), QByteArray("audio of layer 205"));
}

TEST(TrackFileExtension, OnlyShortAlphanumericExtensionsAreKept)
{
    // The fallback is mp3. The query does not count, otherwise ?sig=a.b would give "b", and the
    // letters keep their case, as MP3 shows. The seven letters of longext are too many, and an
    // escaped slash or a hyphen is not alphanumeric.
    const std::pair<const char *, const char *> cases[] = {
        {"https://cdn.example.org/tracks/song.m4a", "m4a"},
        {"https://cdn.example.org/tracks/song.MP3?sig=a.b", "MP3"},
        {"https://cdn.example.org/tracks/song", "mp3"},
        {"https://cdn.example.org/tracks/song.", "mp3"},
        {"https://cdn.example.org/tracks/song.longext", "mp3"},
        {"https://cdn.example.org/tracks/song.m%2F4a", "mp3"},
        {"https://cdn.example.org/tracks/song.m-4a", "mp3"},
    };
    for (const auto &[address, extension] : cases)
        EXPECT_EQ(SonvaleRepository::trackFileExtension(QString::fromLatin1(address)), QString::fromLatin1(extension))
            << address;
}
