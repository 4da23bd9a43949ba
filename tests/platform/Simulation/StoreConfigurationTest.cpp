#include "platform/Simulation/StoreConfiguration.h"

#include <gtest/gtest.h>

#include "tests/support/StoreSimulationScope.h"

using namespace platform;

namespace {

TEST(StoreConfigurationTest, TheAppsConfigurationReadsProductsOffersAndSettings) {
  StoreConfiguration configuration = test_support::StoreSimulationScope::appConfiguration();
  ASSERT_EQ(configuration.products.size(), 3u);

  const auto* weekPass = configuration.find("com.veltaro.app.weekpass");
  ASSERT_NE(weekPass, nullptr);
  EXPECT_EQ(weekPass->type, StoreConfiguration::ProductType::nonRenewingSubscription);
  EXPECT_EQ(weekPass->product.localizedTitle, "Week Pass");
  EXPECT_DOUBLE_EQ(weekPass->product.price, 2.99);

  const auto* monthly = configuration.find("com.veltaro.app.premium.monthly");
  ASSERT_NE(monthly, nullptr);
  EXPECT_EQ(monthly->type, StoreConfiguration::ProductType::autoRenewableSubscription);
  EXPECT_EQ(monthly->product.subscriptionGroupIdentifier, "21400001");
  EXPECT_EQ(monthly->product.subscriptionPeriod, "P1M");
  ASSERT_TRUE(monthly->product.introductoryPrice.has_value());
  EXPECT_EQ(monthly->product.introductoryPrice->paymentMode, SKProductDiscount::PaymentMode::freeTrial);
  ASSERT_EQ(monthly->product.discounts.size(), 1u);
  EXPECT_EQ(monthly->product.discounts[0].identifier, "premium.monthly.winback");
  EXPECT_EQ(monthly->product.discounts[0].numberOfPeriods, 3);

  EXPECT_EQ(configuration.settings, StoreSettings());
}

TEST(StoreConfigurationTest, SettingsChooseTheUsersAnswers) {
  auto configuration = StoreConfiguration::parse(R"({"settings": {"_askToBuyEnabled": true, "_storefront": "FRA",
      "_restoreFailureCode": 7}})");
  ASSERT_TRUE(configuration);
  EXPECT_EQ(configuration->settings.purchaseAnswer, StoreSettings::PurchaseAnswer::askToBuy);
  EXPECT_EQ(configuration->settings.storefrontCountryCode, "FRA");
  EXPECT_EQ(configuration->settings.restoreFailureCode, 7);
  auto interrupting = StoreConfiguration::parse(R"({"settings": {"_purchaseAnswer": "interrupt"}})");
  ASSERT_TRUE(interrupting);
  EXPECT_EQ(interrupting->settings.purchaseAnswer, StoreSettings::PurchaseAnswer::interrupt);
}

TEST(StoreConfigurationTest, AConfigurationThatDoesNotFitIsRefusedNamingThePlace) {
  struct Case {
    const char* text;
    const char* named;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"[1]", "not a JSON object"},
           {"{\"products\": {}}", "configuration.products"},
           {R"({"products": [{"productID": "a", "type": "Gadget"}]})", "products[0].type"},
           {R"({"products": [{"type": "Consumable"}]})", "products[0].productID"},
           {R"({"products": [{"productID": "a", "type": "Consumable", "displayPrice": "free"}]})",
            "products[0].displayPrice"},
           {R"({"products": [{"productID": "a", "type": "Consumable"}, {"productID": "a", "type": "NonConsumable"}]})",
            "product a twice"},
           {R"({"subscriptionGroups": [{"id": "g", "subscriptions": [{"productID": "s", "type": "RecurringSubscription",
               "recurringSubscriptionPeriod": "P1M", "adHocOffers": [{"paymentMode": "free", "subscriptionPeriod": "P1M"}]}]}]})",
            "subscriptionGroups[0].subscriptions[0].adHocOffers[0].offerID"},
           {R"({"settings": {"_purchaseAnswer": "steal"}})", "settings._purchaseAnswer"},
           {R"({"settings": {"_failureCode": "two"}})", "settings._failureCode"},
       }) {
    auto parsed = StoreConfiguration::parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_NE(parsed.error().find(c.named), std::string::npos) << parsed.error();
  }
}

}  // namespace
