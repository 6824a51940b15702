// Handle ids, reference counts and object lifetimes of the FileHasher table.
#include "handle_table.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>

#include <thread>

namespace tavelo::core {
namespace {

std::shared_ptr<HasherObject> newObject()
{
    static QTemporaryFile file;
    if (!file.isOpen()) {
        EXPECT_TRUE(file.open());
    }
    auto opened = FileHasher::open(file.fileName().toStdString());
    return std::make_shared<HasherObject>(std::move(std::get<0>(opened)));
}

TEST(HandleTable, AReleasedHandleStaysUsableUntilTheCallThatHoldsItEnds)
{
    auto& table = HandleTable::instance();
    const std::uint64_t id = table.insert(newObject());
    std::weak_ptr<HasherObject> watch = table.lookup(id);

    table.retain(id); // the reference that comes with a call
    {
        HandleArg call(id);
        table.release(id); // the App drops its own reference while the call runs
        EXPECT_NO_THROW(table.lookup(id));
        EXPECT_EQ(std::get<std::uint32_t>(call.object().hasher->read(10)), 0u);
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_THROW(table.lookup(id), Panic);
}

TEST(HandleTable, IdsWrapAfterTheLastIdAndSkipIdsInUse)
{
    auto& table = HandleTable::instance();
    table.setNextIdForTesting(1);
    const std::uint64_t one = table.insert(newObject());
    ASSERT_EQ(one, 1u);
    table.setNextIdForTesting(HandleTable::kLastId);
    EXPECT_EQ(table.insert(newObject()), HandleTable::kLastId);
    EXPECT_EQ(table.insert(newObject()), 2u); // 1 is still in use
    table.release(HandleTable::kLastId);
    table.release(2);
    table.release(one);
    table.setNextIdForTesting(HandleTable::kLastId);
    EXPECT_EQ(table.insert(newObject()), HandleTable::kLastId);
    EXPECT_EQ(table.insert(newObject()), 1u); // free again: the counter starts over at 1
    table.release(1);
    table.release(HandleTable::kLastId);
}

TEST(HandleTable, RetainAndReleaseFromSeveralThreads)
{
    auto& table = HandleTable::instance();
    const std::size_t before = table.size();
    const std::uint64_t id = table.insert(newObject());
    std::weak_ptr<HasherObject> watch = table.lookup(id);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                table.retain(id);
                HandleArg call(id); // a call holding the object, giving its reference back at the end
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(table.size(), before + 1);
    table.release(id);
    EXPECT_EQ(table.size(), before);
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace tavelo::core
