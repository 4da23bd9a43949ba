/*
 * Reads a store configuration written as JSON into a product list and store settings. parse checks
 * the version, then reads the settings, because their locale picks each product's localization. It
 * then reads plain products, non-renewing subscriptions and each subscription group's
 * subscriptions, refusing a product identifier repeated anywhere among them. All helpers report
 * through one Reader, which keeps only the first problem with its dotted place, and most steps
 * stop once one is recorded. load adds size-limited file reading and prefixes the path.
 */
#include "platform/Simulation/StoreConfiguration.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "platform/Foundation/JSONSerialization.h"
#include "platform/Foundation/RegularFile.h"
#include "platform/Simulation/SubscriptionPeriod.h"
#include "platform/StoreKit/SKError.h"

namespace platform {
namespace {

constexpr char kUnsoldPeriod[] = "is not a period the store sells (P3D, P1W, P2W, P1M, P2M, P3M, P6M or P1Y)";

// Reads one configuration, remembering the first problem and where it was.
class Reader {
 public:
  std::string problem;

  // Keeps only the first problem and returns false. Callers use the comma form, return fail(...),
  // nullopt, to record and give up in one statement.
  bool fail(const std::string& place, const std::string& why) {
    if (problem.empty()) problem = place + ": " + why;
    return false;
  }

  // A missing key reads as an empty array, not a problem. Only a present non-array value records
  // one and returns null.
  const Array* array(const Value& object, const char* key, const std::string& place) {
    const Value* value = object.find(key);
    if (!value) return &kEmpty;
    if (!value->isArray()) return fail(place + "." + key, "is not an array"), nullptr;
    return &value->asArray();
  }

  // Null counts as missing. A missing optional value returns nullopt without recording anything,
  // so only problem tells absence from failure.
  std::optional<std::string> string(const Value& object, const char* key, const std::string& place,
                                    bool required = true) {
    const Value* value = object.find(key);
    if (!value || value->isNull()) {
      if (required) fail(place + "." + key, "is missing");
      return std::nullopt;
    }
    if (!value->isString()) return fail(place + "." + key, "is not a string"), std::nullopt;
    return value->asString();
  }

  // A price is written as a plain decimal number: digits, then a point and digits if it has cents.
  std::optional<double> price(const Value& object, const char* key, const std::string& place) {
    auto text = string(object, key, place, false);
    // A missing price reads as 0. "4.99" and "10" pass the digits test, while "4.", ".5", "-1" and
    // "1e3" fail it. from_chars must then consume every character and give a finite value.
    if (!text) return 0.0;
    auto digits = [](std::string_view part) {
      return !part.empty() && std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    size_t point = text->find('.');
    bool decimal = digits(std::string_view(*text).substr(0, point)) &&
                   (point == std::string::npos || digits(std::string_view(*text).substr(point + 1)));
    double price = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), price);
    if (!decimal || error != std::errc() || end != text->data() + text->size() || !std::isfinite(price)) {
      return fail(place + "." + key, "is not a price (a decimal number such as 4.99)"), std::nullopt;
    }
    return price;
  }

  std::optional<int64_t> integer(const Value& object, const char* key, const std::string& place) {
    const Value* value = object.find(key);
    // Missing or null gives nullopt with no problem; only a value of the wrong type is recorded.
    if (!value || value->isNull()) return std::nullopt;
    if (!value->isInteger()) return fail(place + "." + key, "is not an integer"), std::nullopt;
    return value->asInteger();
  }

  std::optional<bool> boolean(const Value& object, const char* key, const std::string& place) {
    const Value* value = object.find(key);
    if (!value || value->isNull()) return std::nullopt;
    if (!value->isBool()) return fail(place + "." + key, "is not a boolean"), std::nullopt;
    return value->asBool();
  }

 private:
  static inline const Array kEmpty;
};

std::optional<StoreConfiguration::ProductType> productType(const std::string& name) {
  using Type = StoreConfiguration::ProductType;
  if (name == "Consumable") return Type::consumable;
  if (name == "NonConsumable") return Type::nonConsumable;
  if (name == "NonRenewingSubscription") return Type::nonRenewingSubscription;
  // RecurringSubscription is the configuration's name for an auto-renewable subscription. An
  // unknown name gives nullopt so the caller can report it.
  if (name == "RecurringSubscription") return Type::autoRenewableSubscription;
  return std::nullopt;
}

std::optional<SKProductDiscount::PaymentMode> paymentMode(const std::string& name) {
  using Mode = SKProductDiscount::PaymentMode;
  if (name == "free") return Mode::freeTrial;
  if (name == "payAsYouGo") return Mode::payAsYouGo;
  if (name == "payUpFront") return Mode::payUpFront;
  return std::nullopt;
}

std::optional<StoreSettings::PurchaseAnswer> purchaseAnswer(const std::string& name) {
  using Answer = StoreSettings::PurchaseAnswer;
  if (name == "buy") return Answer::buy;
  if (name == "cancel") return Answer::cancel;
  if (name == "fail") return Answer::fail;
  if (name == "failWithoutError") return Answer::failWithoutError;
  if (name == "askToBuy") return Answer::askToBuy;
  if (name == "interrupt") return Answer::interrupt;
  return std::nullopt;
}

std::optional<SKProductDiscount> readOffer(Reader& reader, const Value& entry, const std::string& place,
                                           SKProductDiscount::Type type) {
  if (!entry.isDictionary()) return reader.fail(place, "is not an object"), std::nullopt;
  SKProductDiscount offer;
  offer.type = type;
  // Only subscription offers carry an offerID; introductory offers have none.
  if (type == SKProductDiscount::Type::subscription) {
    auto identifier = reader.string(entry, "offerID", place);
    if (!identifier) return std::nullopt;
    offer.identifier = *identifier;
  }
  auto mode = reader.string(entry, "paymentMode", place);
  auto period = reader.string(entry, "subscriptionPeriod", place);
  auto price = reader.price(entry, "displayPrice", place);
  auto periods = reader.integer(entry, "numberOfPeriods", place);
  // All four fields are read before this test, so their own problems are recorded first. The test
  // of problem also stops on any problem recorded earlier.
  if (!mode || !period || !price || !reader.problem.empty()) return std::nullopt;
  // The range check keeps the later int cast exact. A missing numberOfPeriods counts as 1.
  if (periods && (*periods < 0 || *periods > std::numeric_limits<int>::max())) {
    return reader.fail(place + ".numberOfPeriods",
                       "is not a number of periods (0 to " + std::to_string(std::numeric_limits<int>::max()) + ")"),
           std::nullopt;
  }
  auto knownMode = paymentMode(*mode);
  if (!knownMode) return reader.fail(place + ".paymentMode", "is not free, payAsYouGo or payUpFront"), std::nullopt;
  if (!SubscriptionPeriod::parse(*period)) return reader.fail(place + ".subscriptionPeriod", kUnsoldPeriod), std::nullopt;
  offer.paymentMode = *knownMode;
  offer.subscriptionPeriod = *period;
  offer.price = *price;
  offer.numberOfPeriods = static_cast<int>(periods.value_or(1));
  return offer;
}

// The localization in locale, or the first when none is.
const Value* localizationFor(const Array& localizations, const std::string& locale) {
  for (const Value& each : localizations) {
    const Value* name = each.find("locale");
    if (name && name->isString() && name->asString() == locale) return &each;
  }
  // With entries for en_US and de_DE and locale fr_FR, the en_US entry is used. An empty array
  // gives null, and the product keeps empty texts.
  return localizations.empty() ? nullptr : &localizations.front();
}

std::optional<StoreConfiguration::Product> readProduct(Reader& reader, const Value& entry, const std::string& place,
                                                       const std::string& groupIdentifier, const std::string& locale) {
  if (!entry.isDictionary()) return reader.fail(place, "is not an object"), std::nullopt;
  StoreConfiguration::Product product;
  auto identifier = reader.string(entry, "productID", place);
  auto type = reader.string(entry, "type", place);
  auto price = reader.price(entry, "displayPrice", place);
  if (!identifier || !type || !price) return std::nullopt;
  if (identifier->empty()) return reader.fail(place + ".productID", "is empty"), std::nullopt;
  auto knownType = productType(*type);
  if (!knownType) return reader.fail(place + ".type", "is not a known product type"), std::nullopt;
  product.type = *knownType;
  product.referenceName = reader.string(entry, "referenceName", place, false).value_or("");
  product.product.productIdentifier = *identifier;
  product.product.price = *price;
  product.product.subscriptionGroupIdentifier = groupIdentifier;

  const Array* localizations = reader.array(entry, "localizations", place);
  if (!localizations) return std::nullopt;
  if (const Value* localization = localizationFor(*localizations, locale)) {
    // localizationFor returns a pointer into the same array, so subtracting data() gives the
    // entry's index, for example localizations[1].
    std::string localizationPlace =
        place + ".localizations[" + std::to_string(localization - localizations->data()) + "]";
    product.product.localizedTitle = reader.string(*localization, "displayName", localizationPlace, false).value_or("");
    product.product.localizedDescription =
        reader.string(*localization, "description", localizationPlace, false).value_or("");
    product.product.priceLocaleIdentifier = reader.string(*localization, "locale", localizationPlace, false).value_or("");
  }

  // Only auto-renewable subscriptions read a period and offers, and the period is required and
  // must parse.
  if (product.type == StoreConfiguration::ProductType::autoRenewableSubscription) {
    auto period = reader.string(entry, "recurringSubscriptionPeriod", place);
    if (!period) return std::nullopt;
    if (!SubscriptionPeriod::parse(*period)) {
      return reader.fail(place + ".recurringSubscriptionPeriod", kUnsoldPeriod), std::nullopt;
    }
    product.product.subscriptionPeriod = *period;
    if (const Value* introductory = entry.find("introductoryOffer"); introductory && !introductory->isNull()) {
      // A failed introductory offer leaves introductoryPrice empty, and its recorded problem fails
      // the product at the final check.
      product.product.introductoryPrice =
          readOffer(reader, *introductory, place + ".introductoryOffer", SKProductDiscount::Type::introductory);
    }
    const Array* offers = reader.array(entry, "adHocOffers", place);
    if (!offers) return std::nullopt;
    std::set<std::string> offerIdentifiers;
    // Stops at the first bad or repeated offer. Two entries with offerID winback fail at the
    // second.
    for (size_t index = 0; index < offers->size(); ++index) {
      std::string offerPlace = place + ".adHocOffers[" + std::to_string(index) + "]";
      auto offer = readOffer(reader, (*offers)[index], offerPlace, SKProductDiscount::Type::subscription);
      if (!offer) break;
      if (!offerIdentifiers.insert(offer->identifier).second) {
        reader.fail(offerPlace + ".offerID", "names offer " + offer->identifier + " twice");
        break;
      }
      product.product.discounts.push_back(std::move(*offer));
    }
  }
  // Catches problems recorded without an early return, such as a wrongly typed optional string or
  // a failed introductory offer.
  if (!reader.problem.empty()) return std::nullopt;
  return product;
}

// StoreKit's error for the case a testing configuration names: the case's index among the errors of
// its type, in the order the framework declares them.
std::optional<int64_t> storeKitErrorCode(const std::string& type, int64_t index) {
  // For example, type purchase with index 6 gives SKErrorInvalidSignature. An unknown type, a
  // negative index or one past the list gives nullopt.
  static const std::map<std::string, std::vector<int64_t>> kCodes{
      // unknown, userCancelled, networkError, systemError, notAvailableInStorefront, notEntitled
      {"generic", {SKErrorUnknown, SKErrorPaymentCancelled, SKErrorCloudServiceNetworkConnectionFailed, SKErrorUnknown,
                   SKErrorStoreProductNotAvailable, SKErrorPaymentNotAllowed}},
      // invalidQuantity, productUnavailable, purchaseNotAllowed, ineligibleForOffer, invalidOfferIdentifier,
      // invalidOfferPrice, invalidOfferSignature, missingOfferParameters
      {"purchase", {SKErrorPaymentInvalid, SKErrorStoreProductNotAvailable, SKErrorPaymentNotAllowed,
                    SKErrorIneligibleForOffer, SKErrorInvalidOfferIdentifier, SKErrorInvalidOfferPrice,
                    SKErrorInvalidSignature, SKErrorMissingOfferParams}},
  };
  auto codes = kCodes.find(type);
  if (codes == kCodes.end() || index < 0 || index >= static_cast<int64_t>(codes->second.size())) return std::nullopt;
  return codes->second[static_cast<size_t>(index)];
}

// One entry of "_storeKitErrors": when enabled, the operation it names fails with its error. Entries
// of operations this store does not simulate are ignored.
bool readStoreKitError(Reader& reader, const Value& entry, const std::string& place, StoreSettings& into) {
  // Returns false only once a problem is recorded. A disabled or unset entry is accepted without
  // reading current.
  if (!entry.isDictionary()) return reader.fail(place, "is not an object");
  auto name = reader.string(entry, "name", place);
  auto enabled = reader.boolean(entry, "enabled", place);
  if (!name || !reader.problem.empty()) return false;
  if (!enabled.value_or(false)) return true;
  const Value* current = entry.find("current");
  if (!current || !current->isDictionary()) return reader.fail(place + ".current", "names no error");
  auto type = reader.string(*current, "type", place + ".current");
  auto index = reader.integer(*current, "index", place + ".current");
  if (!type || !reader.problem.empty()) return false;
  // A missing index becomes -1, so it is refused.
  auto code = storeKitErrorCode(*type, index.value_or(-1));
  if (!code) return reader.fail(place + ".current", "is not an error of the generic or purchase kind");
  // Load Products fails the products request; Purchase switches the answer to fail with this code;
  // App Store Sync fails both restore and receipt refresh. Any other name changes nothing.
  if (*name == "Load Products") {
    into.productsRequestFailureCode = code;
  } else if (*name == "Purchase") {
    into.purchaseAnswer = StoreSettings::PurchaseAnswer::fail;
    into.failureCode = *code;
  } else if (*name == "App Store Sync") {
    into.restoreFailureCode = code;
    into.receiptRefreshFailureCode = code;
  }
  return true;
}

void readSettings(Reader& reader, const Value& settings, StoreSettings& into) {
  const std::string place = "settings";
  if (!settings.isDictionary()) {
    reader.fail(place, "is not an object");
    return;
  }
  if (auto storefront = reader.string(settings, "_storefront", place, false)) into.storefrontCountryCode = *storefront;
  if (auto locale = reader.string(settings, "_locale", place, false)) into.locale = *locale;
  if (auto key = reader.string(settings, "_offerKeyIdentifier", place, false)) into.offerKeyIdentifier = *key;
  // Later keys override earlier ones. _askToBuyEnabled wins over _failTransactionsEnabled,
  // _purchaseAnswer wins over both, and an enabled Purchase entry in _storeKitErrors wins last.
  if (reader.boolean(settings, "_failTransactionsEnabled", place).value_or(false)) {
    into.purchaseAnswer = StoreSettings::PurchaseAnswer::fail;
  }
  if (reader.boolean(settings, "_askToBuyEnabled", place).value_or(false)) {
    into.purchaseAnswer = StoreSettings::PurchaseAnswer::askToBuy;
  }
  if (auto answer = reader.string(settings, "_purchaseAnswer", place, false)) {
    auto known = purchaseAnswer(*answer);
    if (!known) {
      reader.fail(place + "._purchaseAnswer", "is not buy, cancel, fail, failWithoutError, askToBuy or interrupt");
      return;
    }
    into.purchaseAnswer = *known;
  }
  if (auto code = reader.integer(settings, "_failureCode", place)) into.failureCode = *code;
  // These three are assigned even when absent, leaving them empty. The _storeKitErrors entries
  // read afterwards can set them again.
  into.productsRequestFailureCode = reader.integer(settings, "_productsRequestFailureCode", place);
  into.receiptRefreshFailureCode = reader.integer(settings, "_receiptRefreshFailureCode", place);
  into.restoreFailureCode = reader.integer(settings, "_restoreFailureCode", place);
  if (const Array* errors = reader.array(settings, "_storeKitErrors", place)) {
    for (size_t index = 0; index < errors->size(); ++index) {
      if (!readStoreKitError(reader, (*errors)[index], place + "._storeKitErrors[" + std::to_string(index) + "]", into)) {
        return;
      }
    }
  }
}

// The layout major versions this reader knows; later ones may mean something else by the same keys.
constexpr int64_t kNewestKnownMajorVersion = 3;

void readVersion(Reader& reader, const Value& version) {
  if (!version.isDictionary()) {
    reader.fail("version", "is not an object");
    return;
  }
  // A version object without major, or with major 4, is refused. A document with no version key
  // skips this check entirely.
  auto major = reader.integer(version, "major", "version");
  if (!reader.problem.empty()) return;
  if (!major || *major < 1 || *major > kNewestKnownMajorVersion) {
    reader.fail("version.major", "is not a layout this reader knows (1 to " +
                                     std::to_string(kNewestKnownMajorVersion) + ")");
  }
}

}  // namespace

const StoreConfiguration::Product* StoreConfiguration::find(const std::string& productIdentifier) const {
  // Linear search by identifier, giving null for an unknown one. The pointer stays valid while
  // products is unchanged.
  for (const auto& each : products) {
    if (each.product.productIdentifier == productIdentifier) return &each;
  }
  return nullptr;
}

Result<StoreConfiguration, std::string> StoreConfiguration::parse(std::string_view text) {
  auto refuse = [](const std::string& why) -> Result<StoreConfiguration, std::string> {
    return "the store configuration " + why;
  };
  ErrorPtr jsonError;
  // A key given twice would leave one of its values silently unread.
  auto document = JSONSerialization::jsonObject(text, {.refusesRepeatedKeys = true}, &jsonError);
  if (!document) {
    // A repeated key fails parsing, and the error's user info names its path, which is reported
    // instead of plain "is not JSON".
    const Value* repeated = jsonError ? jsonError->userInfo().find(JSONSerialization::kRepeatedKeyPathKey) : nullptr;
    if (repeated) return refuse("is wrong at " + repeated->asString() + ": is given twice");
    return refuse("is not JSON");
  }
  if (!document->isDictionary()) return refuse("is not a JSON object");

  Reader reader;
  StoreConfiguration configuration;
  if (const Value* version = document->find("version")) readVersion(reader, *version);
  // The settings first: their locale chooses the products' localization.
  if (const Value* settings = document->find("settings"); settings && reader.problem.empty()) {
    readSettings(reader, *settings, configuration.settings);
  }
  std::set<std::string> identifiers;
  // Does nothing once a problem exists, and stops the list at the first bad product or repeated
  // identifier. identifiers spans every list, so an ID in products and again in a group is
  // refused.
  auto add = [&](const Array* entries, const std::string& place, const std::string& group) {
    if (!entries || !reader.problem.empty()) return;
    for (size_t index = 0; index < entries->size(); ++index) {
      std::string productPlace = place + "[" + std::to_string(index) + "]";
      auto product = readProduct(reader, (*entries)[index], productPlace, group, configuration.settings.locale);
      if (!product) return;
      const std::string& identifier = product->product.productIdentifier;
      if (!identifiers.insert(identifier).second) {
        reader.fail(productPlace + ".productID", "names product " + identifier + " twice");
        return;
      }
      configuration.products.push_back(std::move(*product));
    }
  };
  // Plain products and non-renewing subscriptions belong to no group, so they get an empty group
  // identifier.
  add(reader.array(*document, "products", "configuration"), "products", "");
  add(reader.array(*document, "nonRenewingSubscriptions", "configuration"), "nonRenewingSubscriptions", "");
  // Each group needs an id, which every subscription in it records as its group identifier; a
  // group without one stops the loop.
  if (const Array* groups = reader.array(*document, "subscriptionGroups", "configuration")) {
    for (size_t index = 0; index < groups->size(); ++index) {
      std::string place = "subscriptionGroups[" + std::to_string(index) + "]";
      const Value& group = (*groups)[index];
      auto identifier = reader.string(group, "id", place);
      if (!identifier) break;
      add(reader.array(group, "subscriptions", place), place + ".subscriptions", *identifier);
    }
  }
  // Every problem becomes one message, for example: the store configuration is wrong at
  // products[2].type: is not a known product type.
  if (!reader.problem.empty()) return refuse("is wrong at " + reader.problem);
  return configuration;
}

Result<StoreConfiguration, std::string> StoreConfiguration::load(const std::string& path) {
  // Reads at most kMaximumFileBytes. A read failure names the path and the reason, and a parse
  // failure is prefixed with the path.
  auto contents = RegularFile::read(path, kMaximumFileBytes);
  if (!contents) return "cannot read the store configuration " + path + ": " + contents.error().reason;
  auto configuration = parse(contents->toString());
  if (!configuration) return path + ": " + configuration.error();
  return configuration;
}

}  // namespace platform
