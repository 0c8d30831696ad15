#include "app/bot/daily/webshop.hpp"

#include "core/log.hpp"

namespace tovik_sf_lib::bot::webshop {

namespace {

class WebshopRun final : public ModuleFuture {
 public:
  explicit WebshopRun(bool collect) : collect_(collect) {}
  ModuleResult run() override {
    if (collect_)
      tovik_sf_core::log::get("tovik_sf_lib::bot::webshop")
          ->debug("WebShop: free mushroom collection is configured but requires HTTP client implementation");
    return {};
  }

 private:
  bool collect_;
};

}  // namespace

std::unique_ptr<ModuleFuture> webshop_module(const RunContext&, const BotConfig& config) {
  return std::make_unique<WebshopRun>(config.collect_free_mushroom);
}

}  // namespace tovik_sf_lib::bot::webshop
