/*
 * Checks StoreConfiguration::parse and the app's own store configuration. Products, subscriptions,
 * offers and localizations are read into product records and settings into StoreSettings. Text
 * that doesn't fit is refused with an error naming the JSON path of the offending value. The
 * refusal tables run each text through parse and compare the error, so a new parser rule calls for
 * a case here with the path it reports.
 */
#include "platform/Simulation/StoreConfiguration.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/StoreSimulationScope.h"

using namespace platform;

namespace {

TEST(StoreConfigurationTest, TheAppsConfigurationReadsProductsOffersAndSettings) {
  // The app's own configuration, loaded by the test scope; it holds three products and leaves
  // every setting at its default.
  StoreConfiguration configuration = test_support::StoreSimulationScope::appConfiguration();
  ASSERT_EQ(configuration.products.size(), 3u);

  const auto* weekPass = configuration.find("com.veltaro.app.weekpass");
  ASSERT_NE(weekPass, nullptr);
  // The week pass reads as non-renewing, the monthly as auto-renewable with its group, period, a
  // free-trial introductory price and one winback discount of three periods.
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
  // _askToBuyEnabled true selects the askToBuy purchase answer; _purchaseAnswer names an answer
  // directly, as "interrupt" does below.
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

TEST(StoreConfigurationTest, TheLocaleChoosesTheLocalizationAndTheFirstServesWhenNoneMatches) {
  // snprintf fills %s with each case's locale; the result fits the 512-byte buffer.
  const char* layout = R"({"settings": {"_locale": "%s"}, "products": [{"productID": "a", "type": "NonConsumable",
      "localizations": [{"locale": "en_US", "displayName": "Night Pass", "description": "All night"},
                        {"locale": "fr_FR", "displayName": "Pass nuit", "description": "Toute la nuit"}]}]})";
  struct Case {
    const char* locale;
    const char* title;
    const char* description;
  };
  // de_DE matches no localization, so the first one listed, en_US, supplies title and description.
  for (const Case& c : std::initializer_list<Case>{{"fr_FR", "Pass nuit", "Toute la nuit"},
                                                   {"en_US", "Night Pass", "All night"},
                                                   {"de_DE", "Night Pass", "All night"}}) {
    char text[512];
    std::snprintf(text, sizeof text, layout, c.locale);
    auto configuration = StoreConfiguration::parse(text);
    ASSERT_TRUE(configuration) << configuration.error();
    const auto& product = configuration->products.at(0).product;
    EXPECT_EQ(product.localizedTitle, c.title) << c.locale;
    EXPECT_EQ(product.localizedDescription, c.description) << c.locale;
  }
}

TEST(StoreConfigurationTest, EnabledStoreKitErrorsMakeTheirOperationFail) {
  // Only enabled entries take effect. Load Products sets the products request failure, and
  // Purchase turns the purchase answer to fail with its own code. The disabled App Store Sync
  // leaves restore and receipt refresh unset, and Subscription Status touches none of the fields
  // checked.
  auto configuration = StoreConfiguration::parse(R"({"settings": {"_storeKitErrors": [
      {"name": "Load Products", "enabled": true, "current": {"index": 2, "type": "generic"}},
      {"name": "Purchase", "enabled": true, "current": {"index": 6, "type": "purchase"}},
      {"name": "App Store Sync", "enabled": false, "current": {"index": 0, "type": "generic"}},
      {"name": "Subscription Status", "enabled": true, "current": {"index": 0, "type": "generic"}}]}})");
  ASSERT_TRUE(configuration) << configuration.error();
  const StoreSettings& settings = configuration->settings;
  EXPECT_EQ(settings.productsRequestFailureCode, SKErrorCloudServiceNetworkConnectionFailed);
  EXPECT_EQ(settings.purchaseAnswer, StoreSettings::PurchaseAnswer::fail);
  EXPECT_EQ(settings.failureCode, SKErrorInvalidSignature);
  EXPECT_EQ(settings.restoreFailureCode, std::nullopt);
  EXPECT_EQ(settings.receiptRefreshFailureCode, std::nullopt);

  // An enabled App Store Sync at index 0 fails both restore and receipt refresh with
  // SKErrorUnknown and leaves the purchase answer at buy.
  auto sync = StoreConfiguration::parse(R"({"settings": {"_storeKitErrors": [
      {"name": "App Store Sync", "enabled": true, "current": {"index": 0, "type": "generic"}}]}})");
  ASSERT_TRUE(sync) << sync.error();
  EXPECT_EQ(sync->settings.restoreFailureCode, SKErrorUnknown);
  EXPECT_EQ(sync->settings.receiptRefreshFailureCode, SKErrorUnknown);
  EXPECT_EQ(sync->settings.purchaseAnswer, StoreSettings::PurchaseAnswer::buy);
}

TEST(StoreConfigurationTest, AConfigurationThatDoesNotFitIsRefusedNamingThePlace) {
  struct Case {
    const char* text;
    const char* named;
  };
  // A display price must be a plain non-negative decimal, so "free", "inf", "1e400" (past a
  // double's range), "0x1A" and "-1.00" are refused. A product id may appear once across products
  // and subscription groups, and an offer id once within a subscription's ad hoc offers. P5M and
  // "1 week" are refused where P1M passes, and version.major 4 or "3" fails. A StoreKit error
  // entry needs a current object whose index fits its type, so null and 99 are refused.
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
           {R"({"products": [{"productID": "a", "type": "Consumable", "displayPrice": "inf"}]})",
            "products[0].displayPrice"},
           {R"({"products": [{"productID": "a", "type": "Consumable", "displayPrice": "1e400"}]})",
            "products[0].displayPrice"},
           {R"({"products": [{"productID": "a", "type": "Consumable", "displayPrice": "0x1A"}]})",
            "products[0].displayPrice"},
           {R"({"products": [{"productID": "a", "type": "Consumable", "displayPrice": "-1.00"}]})",
            "products[0].displayPrice"},
           {R"({"products": [{"productID": "", "type": "Consumable"}]})", "products[0].productID: is empty"},
           {R"({"products": [{"productID": "a", "type": "Consumable"}], "subscriptionGroups": [{"id": "g",
               "subscriptions": [{"productID": "a", "type": "RecurringSubscription", "recurringSubscriptionPeriod": "P1M"}]}]})",
            "subscriptionGroups[0].subscriptions[0].productID: names product a twice"},
           {R"({"subscriptionGroups": [{"id": "g", "subscriptions": [{"productID": "s", "type": "RecurringSubscription",
               "recurringSubscriptionPeriod": "P1M", "adHocOffers": [
               {"offerID": "o", "paymentMode": "free", "subscriptionPeriod": "P1M"},
               {"offerID": "o", "paymentMode": "payUpFront", "subscriptionPeriod": "P1Y"}]}]}]})",
            "subscriptionGroups[0].subscriptions[0].adHocOffers[1].offerID"},
           {R"({"subscriptionGroups": [{"id": "g", "subscriptions": [{"productID": "s", "type": "RecurringSubscription",
               "recurringSubscriptionPeriod": "P5M"}]}]})",
            "subscriptionGroups[0].subscriptions[0].recurringSubscriptionPeriod"},
           {R"({"subscriptionGroups": [{"id": "g", "subscriptions": [{"productID": "s", "type": "RecurringSubscription",
               "recurringSubscriptionPeriod": "P1M", "introductoryOffer": {"paymentMode": "free", "subscriptionPeriod": "1 week"}}]}]})",
            "subscriptionGroups[0].subscriptions[0].introductoryOffer.subscriptionPeriod"},
           {R"({"version": {"major": 4, "minor": 0}})", "version.major"},
           {R"({"version": {"major": "3"}})", "version.major"},
           {R"({"settings": {"_storeKitErrors": [{"name": "Purchase", "enabled": true, "current": null}]}})",
            "settings._storeKitErrors[0].current"},
           {R"({"settings": {"_storeKitErrors": [{"name": "Purchase", "enabled": true,
               "current": {"type": "generic", "index": 99}}]}})",
            "settings._storeKitErrors[0].current"},
       }) {
    auto parsed = StoreConfiguration::parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    // Only the path is matched, so the wording around it may change.
    EXPECT_NE(parsed.error().find(c.named), std::string::npos) << parsed.error();
  }
}

TEST(StoreConfigurationTest, AKeyGivenTwiceInOneObjectOrANegativeCountIsRefusedWithItsPath) {
  // %s marks where withSubscription puts extra fields for the one subscription.
  const std::string subscription =
      R"({"subscriptionGroups": [{"id": "g", "subscriptions": [{"productID": "s", "type": "RecurringSubscription",
          "recurringSubscriptionPeriod": "P1M", %s}]}]})";
  auto withSubscription = [&](const std::string& fields) {
    std::string text = subscription;
    // Replaces the sole %s in place; the returned reference is copied out, since the lambda
    // returns by value.
    return text.replace(text.find("%s"), 2, fields);
  };
  struct Case {
    std::string text;
    std::string message;
  };
  // A key given twice is refused wherever it sits: at the top, inside products or localizations,
  // in StoreKit error entries, or in keys the parser has no use for such as notes. The path is
  // built through nested arrays, as notes[0][1].seen. numberOfPeriods must lie in 0 to 2147483647,
  // so -1, -3 and 4294967295 are refused with the same wording.
  for (const Case& c : std::initializer_list<Case>{
           {R"({"products": [], "products": [{"productID": "a", "type": "Consumable"}]})",
            "the store configuration is wrong at products: is given twice"},
           {R"({"products": [{"productID": "a", "type": "Consumable", "productID": "b"}]})",
            "the store configuration is wrong at products[0].productID: is given twice"},
           {R"({"products": [{"productID": "a", "type": "Consumable"}, {"productID": "b", "type": "Consumable",
               "localizations": [{"locale": "en_US"}, {"locale": "fr_FR", "displayName": "Un", "displayName": "Deux"}]}]})",
            "the store configuration is wrong at products[1].localizations[1].displayName: is given twice"},
           {R"({"settings": {"_storeKitErrors": [{"name": "Purchase", "enabled": false,
               "current": {"index": 1, "type": "generic", "index": 2}}]}})",
            "the store configuration is wrong at settings._storeKitErrors[0].current.index: is given twice"},
           {R"({"notes": [[{}, {"seen": 1, "seen": 2}]]})",
            "the store configuration is wrong at notes[0][1].seen: is given twice"},
           {withSubscription(R"("introductoryOffer": {"paymentMode": "free", "subscriptionPeriod": "P1W",
               "numberOfPeriods": -1})"),
            "the store configuration is wrong at subscriptionGroups[0].subscriptions[0].introductoryOffer.numberOfPeriods: "
            "is not a number of periods (0 to 2147483647)"},
           {withSubscription(R"("adHocOffers": [{"offerID": "o", "paymentMode": "payAsYouGo", "subscriptionPeriod": "P1M",
               "displayPrice": "1.99", "numberOfPeriods": -3}])"),
            "the store configuration is wrong at subscriptionGroups[0].subscriptions[0].adHocOffers[0].numberOfPeriods: "
            "is not a number of periods (0 to 2147483647)"},
           {withSubscription(R"("adHocOffers": [{"offerID": "o", "paymentMode": "payAsYouGo", "subscriptionPeriod": "P1M",
               "numberOfPeriods": 4294967295}])"),
            "the store configuration is wrong at subscriptionGroups[0].subscriptions[0].adHocOffers[0].numberOfPeriods: "
            "is not a number of periods (0 to 2147483647)"},
       }) {
    auto parsed = StoreConfiguration::parse(c.text);
    // An accepted text prints as "accepted" and so fails the comparison; the whole message is
    // compared, prefix included.
    EXPECT_EQ(parsed ? "accepted" : parsed.error(), c.message) << c.text;
  }
  // The top of the range, 2147483647, is accepted and reaches the discount unchanged.
  auto counted = StoreConfiguration::parse(withSubscription(R"("adHocOffers": [{"offerID": "o", "paymentMode": "free",
      "subscriptionPeriod": "P1M", "numberOfPeriods": 2147483647}])"));
  ASSERT_TRUE(counted) << counted.error();
  EXPECT_EQ(counted->products.at(0).product.discounts.at(0).numberOfPeriods, 2147483647);
}

}  // namespace
