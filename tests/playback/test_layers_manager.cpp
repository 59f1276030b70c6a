// The layer catalogue and selection: catalogue decoding and grouping, the selection operations and
// their "layer_changed" event and delegate call, the favourites sent to the backend (the listener's
// empty list too, the server's own empty list never).
#include "ModelRecorder.h"
#include "PlaybackTestUtil.h"

#include "platform/UserDefaults.h"
#include "playback/LayerManager.h"
#include "services/ConfigurationService.h"
#include "services/HttpService.h"
#include "services/TokenProvider.h"
#include "services/telemetry/CrashlyticsManager.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace sv;
using namespace sv::test;

namespace {

class FakeTokens final : public TokenProvider {
public:
    QCoro::Task<std::optional<QString>> fetchToken() override { co_return QStringLiteral("test-id-token"); }
    QCoro::Task<std::optional<std::pair<QString, QString>>> getTokenInfo() override
    {
        co_return std::pair{QStringLiteral("test-id-token"), QStringLiteral("test-access-token")};
    }
};

struct RecordingDelegate final {
    QList<QList<qint64>> calls;
    void layersDidChange(const QList<LayerSelectedModel> &layers)
    {
        QList<qint64> ids;
        for (const auto &l : layers)
            ids.append(l.id);
        calls.append(ids);
    }
};

// The row of a model whose `role` holds `value`; -1 when none does.
int rowOf(const RowListModel &model, const QByteArray &role, const QVariant &value)
{
    for (int k = 0; k < model.rowCount(); ++k)
        if (model.value(k, role) == value)
            return k;
    return -1;
}

QList<qint64> ids(const QList<LayerSelectedModel> &layers)
{
    QList<qint64> result;
    for (const auto &l : layers)
        result.append(l.id);
    return result;
}

class LayerManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin = new Standin(); }
    static void TearDownTestSuite()
    {
        delete standin;
        standin = nullptr;
    }

    void SetUp() override { standin->reset(); }

    std::unique_ptr<LayerManager> make(const QString &catalogue = {})
    {
        SonvaleRepositoryEnvironment environment;
        environment.host = standin->baseUrl() + u'/';
        environment.cacheDirectory = cache.path();
        environment.configuration = &config;
        environment.auth = &tokens;
        environment.crash = &crash;
        repositories.push_back(std::make_unique<SonvaleRepository>(environment));
        auto manager = std::make_unique<LayerManager>(*repositories.back(), catalogue, analytics.manager);
        QObject::connect(manager.get(), &LayerManager::layersDidChange, manager.get(),
                         [this](const QList<LayerSelectedModel> &layers) { delegate.layersDidChange(layers); });
        drainEvents(); // the catalogue is grouped on a later turn
        return manager;
    }

    // The favourites lists the backend received, in order.
    QList<QList<qint64>> favouritesSent() const
    {
        QList<QList<qint64>> result;
        for (const auto &request : standin->requests(QStringLiteral("/user/update"))) {
            const QJsonObject update = request.json().value(QStringLiteral("user_update")).toObject();
            if (!update.contains(QStringLiteral("fav_envs_v2")))
                continue;
            QList<qint64> list;
            for (const auto &v : update.value(QStringLiteral("fav_envs_v2")).toArray())
                list.append(v.toInteger());
            result.append(list);
        }
        return result;
    }

    QString writeCatalogue(const QByteArray &json)
    {
        const QString path = cache.filePath(QStringLiteral("catalogue.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        return path;
    }

    static inline Standin *standin = nullptr;
    TempHome home;
    QTemporaryDir cache;
    platform::UserDefaults defaults{home.path() + QStringLiteral("/settings.conf")};
    ConfigurationService config{defaults};
    FakeTokens tokens;
    CrashlyticsManager crash{config};
    RecordedAnalytics analytics;
    std::vector<std::unique_ptr<SonvaleRepository>> repositories;
    RecordingDelegate delegate;
};

} // namespace

TEST(LayerModels, IntFromStringAndCatalogueDecoding)
{
    const QList<std::pair<QString, qint64>> table{
        {QStringLiteral("+7"), 7}, {QStringLiteral("7"), 7},   {QStringLiteral("007"), 7},
        {QStringLiteral("-3"), -3}, {QStringLiteral("12a"), 0}, {QStringLiteral(""), 0},
        {QStringLiteral("-"), 0},  {QStringLiteral("9223372036854775808"), 0},
        {QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("-9223372036854775808"), std::numeric_limits<qint64>::min()}};
    for (const auto &[text, value] : table)
        EXPECT_EQ(intFromString(text), value) << text.toStdString();

    EXPECT_TRUE(decodeLayerCatalogue(R"([{"id":"1","category_id":"2","tags":["a"],"extra":1}])"));
    for (const char *broken : {R"({"id":"1"})", R"([{"id":1,"category_id":"2","tags":[]}])",
                               R"([{"id":"1","tags":[]}])", R"([{"id":"1","category_id":"2","tags":[3]}])", "[{"})
        EXPECT_FALSE(decodeLayerCatalogue(broken)) << broken;
    EXPECT_FALSE(LayerManager::readCatalogue(QStringLiteral("/nonexistent/layersdb.json")));
}

// The shipped catalogue lists layers under every category but the favourites ("0"), each under the
// category its id belongs to: a layer the panel selects opens the category that lists it.
TEST_F(LayerManagerTest, ShippedCatalogueCoversEveryCategoryAndListsEachLayerUnderItsIdsCategory)
{
    const auto records = LayerManager::readCatalogue(resource(QStringLiteral("layersdb.json")));
    ASSERT_TRUE(records);
    auto manager = make();
    QSet<QString> categories;
    for (const auto &r : *records) {
        categories.insert(r.categoryId);
        EXPECT_EQ(r.categoryId, manager->categoryOfLayer(r.id).id) << r.id;
    }
    EXPECT_EQ(categories.size(), 8);
    EXPECT_FALSE(categories.contains(QStringLiteral("0")));
    EXPECT_EQ(manager->categories().size(), 9);
    EXPECT_EQ(manager->layerById(101).categoryId, QStringLiteral("1"));
    EXPECT_EQ(manager->categoryOfLayer(101).id, QStringLiteral("1"));
}

TEST_F(LayerManagerTest, GroupingListingAndCategoryOfLayer)
{
    auto manager = make(writeCatalogue(R"([
        {"id":"101","category_id":"1","tags":[]}, {"id":"203","category_id":"2","tags":[]},
        {"id":"905","category_id":"5","tags":[]}, {"id":"999","category_id":"9","tags":[]},
        {"id":"102","category_id":"1","tags":[]}])"));
    auto listed = [&] {
        QStringList result;
        for (const auto &l : manager->layersForSelectedCategory())
            result.append(QString::number(l.id));
        return result.join(u',');
    };
    EXPECT_EQ(listed(), QStringLiteral("101,102,203,905")); // "9" is listed nowhere
    manager->setSelectedCategory(LayerManager::allCategories().at(0));
    EXPECT_EQ(listed(), QString());
    manager->toggleFavorite(203);
    manager->toggleFavorite(101);
    EXPECT_EQ(listed(), QStringLiteral("101,203")); // catalogue order, not marking order
    manager->setSelectedCategory(LayerManager::allCategories().at(7)); // no group: everything
    EXPECT_EQ(listed(), QStringLiteral("101,102,203,905"));
    EXPECT_TRUE(manager->randomLayerOfSelectedCategory() == std::nullopt);
    manager->setSelectedCategory(LayerManager::allCategories().at(0));
    EXPECT_FALSE(manager->randomLayerOfSelectedCategory());
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(manager->selectRandomCategory()->id, QStringLiteral("0"));

    const QList<std::pair<qint64, QString>> prefixes{{101, QStringLiteral("1")}, {812, QStringLiteral("8")},
                                                     {905, QStringLiteral("0")}, {0, QStringLiteral("0")}};
    for (const auto &[id, category] : prefixes)
        EXPECT_EQ(manager->categoryOfLayer(id).id, category) << id;
    EXPECT_EQ(manager->categoryOfLayer(905).color, QColor(QStringLiteral("#FFC0CB")));
}

TEST_F(LayerManagerTest, SelectionOperationsTellTheDelegateAndSendLayerChanged)
{
    auto manager = make();
    // A built-in layer: the bundle file twice, never in progress.
    runTask(manager->selectLayerTrack(101));
    ASSERT_EQ(ids(manager->selectedLayerModels()), (QList<qint64>{101}));
    EXPECT_EQ(manager->selectedLayerModels().first().imageURL,
              QUrl::fromLocalFile(resource(QStringLiteral("101_320.mp3"))).toString());
    EXPECT_EQ(manager->selectedCategory()->id, QStringLiteral("1"));

    // A downloaded layer: in progress while the stand-in answers.
    bool sawInProgress = false;
    QObject::connect(manager.get(), &LayerManager::layerIdsInProgressCacheChanged, manager.get(),
                     [&] { sawInProgress |= manager->layerIdsInProgressCache().contains(105); });
    runTask(manager->addLayerTrack(105));
    EXPECT_TRUE(sawInProgress);
    EXPECT_TRUE(manager->layerIdsInProgressCache().isEmpty());
    EXPECT_EQ(ids(manager->selectedLayerModels()), (QList<qint64>{101, 105}));
    EXPECT_TRUE(manager->selectedLayerModels().last().imageURL.endsWith(QStringLiteral("105_1200.jpg")));

    runTask(manager->addLayerTrack(101));  // already there
    manager->removeLayerTrack(555);        // not selected: no change, no event
    manager->removeLayerTrack(101);
    EXPECT_EQ(ids(manager->selectedLayerModels()), (QList<qint64>{105}));

    QStringList values;
    for (const auto &e : analytics.events(QStringLiteral("layer_changed")))
        values.append(e.properties->value(QStringLiteral("value")).toString());
    EXPECT_EQ(values, (QStringList{QStringLiteral("101"), QStringLiteral("101, 105"), QStringLiteral("105")}));
    EXPECT_EQ(delegate.calls, (QList<QList<qint64>>{{101}, {101, 105}, {105}}));

    manager->removeLayerTrack(105);
    EXPECT_EQ(analytics.events(QStringLiteral("layer_changed")).last().properties->value(QStringLiteral("value")),
              QString());
}

TEST_F(LayerManagerTest, RestoringASavedSelectionStopsAtTheFirstSelectedId)
{
    auto manager = make();
    runTask(manager->loadLayerTracks({101, 101, 105}));
    EXPECT_EQ(ids(manager->selectedLayerModels()), (QList<qint64>{101}));
    EXPECT_FALSE(manager->selectedCategory()); // ended before the category step
    EXPECT_TRUE(standin->requests(QStringLiteral("/layers")).isEmpty());

    runTask(manager->loadLayerTracks({}));
    EXPECT_EQ(manager->selectedCategory()->id, QStringLiteral("1"));

    // A layer the backend does not know is skipped; the next one is still loaded.
    runTask(manager->loadLayerTracks({404, 105}));
    EXPECT_EQ(ids(manager->selectedLayerModels()), (QList<qint64>{101, 105}));
}

// A layer id past 32 bits keeps its value from the catalogue's text to the grid's row, the lookup, the
// favourite mark and the favourites sent to the backend.
TEST_F(LayerManagerTest, ALargeLayerIdStaysWholeFromTheCatalogueToTheBackend)
{
    constexpr qint64 large = 5'000'000'101;
    auto manager = make(writeCatalogue(R"([{"id":"5000000101","category_id":"5","tags":["rain"]}])"));
    const RowListModel &layers = *manager->layersOfSelectedCategoryModel();
    ASSERT_EQ(layers.count(), 1);
    EXPECT_EQ(layers.value(0, "layerId"), QVariant(large));
    EXPECT_EQ(layers.value(0, "imageName"), QStringLiteral("5000000101_1200"));
    EXPECT_EQ(manager->layerById(large).tags, QStringList{QStringLiteral("rain")});
    EXPECT_EQ(manager->categoryOfLayer(large).id, QStringLiteral("5"));

    manager->toggleFavorite(large);
    EXPECT_TRUE(manager->isFavorite(large));
    EXPECT_EQ(layers.value(0, "isFavorite"), true);
    ASSERT_TRUE(waitUntil([&] { return favouritesSent().size() == 1; }));
    EXPECT_EQ(favouritesSent(), (QList<QList<qint64>>{{large}}));
}

TEST_F(LayerManagerTest, FavouritesReachTheBackendIncludingTheListenersEmptyList)
{
    auto manager = make();
    manager->toggleFavorite(101);
    ASSERT_TRUE(waitUntil([&] { return favouritesSent().size() == 1; }));
    manager->toggleFavorite(101); // the last favourite removed by the listener
    ASSERT_TRUE(waitUntil([&] { return favouritesSent().size() == 2; }));
    EXPECT_TRUE(manager->favoriteLayers().isEmpty());

    manager->setFavorites({12, 5}); // the server's list is echoed
    ASSERT_TRUE(waitUntil([&] { return favouritesSent().size() == 3; }));
    EXPECT_EQ(manager->favoriteLayers(), (QList<qint64>{12, 5}));

    manager->setFavorites({}); // the server's own empty list is not sent back
    manager->toggleFavorite(7);
    ASSERT_TRUE(waitUntil([&] { return favouritesSent().size() == 4; }));
    EXPECT_EQ(favouritesSent(), (QList<QList<qint64>>{{101}, {}, {12, 5}, {7}}));
    // Every save answered before the test ends: a request cut off by the program's exit leaves its
    // half-done network state behind.
    EXPECT_TRUE(waitUntil([] {
        const auto replies = HttpService::session().findChildren<QNetworkReply *>();
        return std::all_of(replies.begin(), replies.end(), [](const QNetworkReply *r) { return r->isFinished(); });
    }));
}

TEST_F(LayerManagerTest, ListModelsTellTheChangedRowOnly)
{
    // 101 is built in, 105 is fetched from the stand-in.
    auto manager = make(writeCatalogue(R"([{"id":"101","category_id":"1","tags":["a"]},
                                           {"id":"103","category_id":"1","tags":[]},
                                           {"id":"105","category_id":"1","tags":["b"]},
                                           {"id":"201","category_id":"2","tags":[]}])"));
    RowListModel &categories = *manager->categoryModel();
    RowListModel &layers = *manager->layersOfSelectedCategoryModel();
    RowListModel &selected = *manager->selectedLayerListModel();
    RowListModel &inProgress = *manager->layerIdsInProgressModel();
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    for (RowListModel *model : {&categories, &layers, &selected, &inProgress, manager->cachedLayerIdModel()})
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Fatal));

    ASSERT_EQ(categories.count(), 9);
    EXPECT_EQ(categories.value(3, "categoryId"), QStringLiteral("3"));
    EXPECT_EQ(categories.value(3, "color"), QColor(QStringLiteral("#FF8B8B")));
    EXPECT_EQ(layers.count(), manager->layersForSelectedCategory().size()); // every layer, no category yet

    // A category: its button row and the grid's new rows; another one moves the mark between two rows.
    test::ModelRecorder categoryLog(categories);
    manager->selectCategory(QStringLiteral("1"));
    EXPECT_EQ(categoryLog.take(), QStringList{QStringLiteral("data 1-1 isSelected")});
    manager->selectCategory(QStringLiteral("2"));
    EXPECT_EQ(categoryLog.take(), (QStringList{QStringLiteral("data 1-1 isSelected"), QStringLiteral("data 2-2 isSelected")}));
    manager->selectCategory(QStringLiteral("1"));
    categoryLog.take();
    QStringList shown;
    for (int k = 0; k < layers.count(); ++k)
        shown << layers.value(k, "layerId").toString();
    QStringList listed;
    for (const auto &layer : manager->layersForSelectedCategory())
        listed << QString::number(layer.id);
    EXPECT_EQ(shown, listed);

    // A downloaded layer: its tile alone tells the fetch starting and ending, then its selection.
    const int tile = rowOf(layers, "layerNumber", qint64(105));
    ASSERT_GE(tile, 0);
    EXPECT_EQ(layers.value(tile, "imageName"), QStringLiteral("105_1200"));
    EXPECT_EQ(layers.value(tile, "isInProgress"), false);
    test::ModelRecorder layerLog(layers), selectedLog(selected), progressLog(inProgress);
    bool tileInProgress = false;
    QObject::connect(&layers, &QAbstractItemModel::dataChanged, manager.get(),
                     [&] { tileInProgress |= layers.value(tile, "isInProgress").toBool(); });
    runTask(manager->addLayerTrack(105));
    EXPECT_TRUE(tileInProgress);
    const QString row = QStringLiteral("data %1-%1 ").arg(tile);
    EXPECT_EQ(layerLog.take(),
              (QStringList{row + QStringLiteral("isInProgress"), row + QStringLiteral("isInProgress"),
                           row + QStringLiteral("isSelected")}));
    EXPECT_EQ(progressLog.take(), (QStringList{QStringLiteral("insert 0-0"), QStringLiteral("remove 0-0")}));
    EXPECT_EQ(selectedLog.take(), QStringList{QStringLiteral("insert 0-0")});
    EXPECT_EQ(selected.value(0, "layerId"), qint64(105));
    EXPECT_EQ(selected.value(0, "imageName"), QStringLiteral("105_1200"));
    EXPECT_EQ(selected.value(0, "color"), QColor(QStringLiteral("#71CCFF")));

    // Making another layer the only one: two tiles change, one selected row goes and one comes.
    runTask(manager->selectLayerTrack(101));
    const int first = rowOf(layers, "layerNumber", qint64(101));
    EXPECT_EQ(layerLog.take(), (QStringList{QStringLiteral("data %1-%1 isSelected").arg(first),
                                            QStringLiteral("data %1-%1 isSelected").arg(tile)}));
    EXPECT_EQ(selectedLog.take(), (QStringList{QStringLiteral("remove 0-0"), QStringLiteral("insert 0-0")}));

    // A favourite: the heart of its tile; in the favourites category its row comes and goes.
    manager->toggleFavorite(101);
    EXPECT_EQ(layerLog.take(), QStringList{QStringLiteral("data %1-%1 isFavorite").arg(first)});
    manager->selectCategory(QStringLiteral("0"));
    layerLog.take();
    ASSERT_EQ(layers.count(), 1);
    manager->toggleFavorite(105);
    manager->toggleFavorite(101);
    EXPECT_EQ(layerLog.take(), (QStringList{QStringLiteral("insert 1-1"), QStringLiteral("remove 0-0")}));
    EXPECT_EQ(layers.value(0, "layerId"), qint64(105));
    EXPECT_EQ(layers.value(0, "isFavorite"), true);

    ASSERT_TRUE(waitUntil([&] { return favouritesSent().size() == 3; }));
    EXPECT_TRUE(waitUntil([] {
        const auto replies = HttpService::session().findChildren<QNetworkReply *>();
        return std::all_of(replies.begin(), replies.end(), [](const QNetworkReply *r) { return r->isFinished(); });
    }));
}
