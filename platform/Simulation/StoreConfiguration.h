#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Foundation/Result.h"
#include "platform/Simulation/StoreSettings.h"
#include "platform/StoreKit/SKProduct.h"

namespace platform {

// The products of the simulated store and how it answers, read from a JSON file in the layout of a
// local StoreKit testing configuration (major versions 1 to 3 under "version"): "products" and
// "nonRenewingSubscriptions" (each with "productID", "referenceName", "type", "displayPrice" and
// "localizations" of "locale", "displayName", "description"), "subscriptionGroups" (each with "id",
// "name" and "subscriptions" that add "recurringSubscriptionPeriod", an "introductoryOffer" and
// promotional "adHocOffers" with "offerID", "paymentMode", "subscriptionPeriod", "numberOfPeriods",
// "displayPrice") and "settings". In the settings, "_locale" chooses the localization of names and
// descriptions (the first one when none is in that locale), and each enabled "_storeKitErrors" entry
// makes its operation fail ("Load Products", "Purchase", "App Store Sync": restore and receipt
// refresh) with the StoreKit error its "current" names by "type" ("generic" or "purchase") and
// "index". Unknown keys are ignored, but no object may give a key twice. Product ids are unique and
// not empty, offer ids unique within their product, prices plain decimal numbers, periods those the
// store sells, and numbers of periods not negative.
struct StoreConfiguration {
  enum class ProductType { consumable, nonConsumable, nonRenewingSubscription, autoRenewableSubscription };

  struct Product {
    SKProduct product;
    ProductType type = ProductType::consumable;
    std::string referenceName;
  };

  std::vector<Product> products;
  StoreSettings settings;

  // The product with that identifier, or none.
  const Product* find(const std::string& productIdentifier) const;

  // A message naming the place when the text is not such a configuration.
  static Result<StoreConfiguration, std::string> parse(std::string_view text);
  // The largest configuration file read.
  static constexpr size_t kMaximumFileBytes = 4 * 1024 * 1024;
  // parse() of a file's text; a message when it is not a regular file of at most kMaximumFileBytes
  // (a link is followed) or cannot be read.
  static Result<StoreConfiguration, std::string> load(const std::string& path);
};

}  // namespace platform
