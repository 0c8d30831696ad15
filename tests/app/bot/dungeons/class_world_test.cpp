// The Class World module ends at once with success and leaves the session alone, wherever the
// module order places it.

#include "app/bot/dungeons/class_world.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/bot/engine/mod.hpp"

namespace {

TEST(ClassWorldModule, EndsAtOnceWithoutWaitingForTheHeldSession) {
  tovik_sf_lib::bot::RunContext context;
  context.session = std::make_shared<tovik_sf_lib::SessionSlot>();
  std::promise<void> locked, release;
  std::jthread holder([&] {
    std::unique_lock lock(context.session->lock);
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  tovik_sf_lib::bot::BotConfig config;
  const auto& table = tovik_sf_lib::bot::module_table();
  auto run = table.constructors[static_cast<std::size_t>(tovik_sf_lib::config::ModuleId::ClassWorld)](context,
                                                                                                      config);
  EXPECT_TRUE(run->run().has_value());
  release.set_value();
}

}  // namespace
