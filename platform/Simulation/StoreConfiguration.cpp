#include "platform/Simulation/StoreConfiguration.h"

#include <cstdlib>
#include <set>

#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/JSONSerialization.h"

namespace platform {
namespace {

// Reads one configuration, remembering the first problem and where it was.
class Reader {
 public:
  std::string problem;

  bool fail(const std::string& place, const std::string& why) {
    if (problem.empty()) problem = place + ": " + why;
    return false;
  }

  const Array* array(const Value& object, const char* key, const std::string& place) {
    const Value* value = object.find(key);
    if (!value) return &kEmpty;
    if (!value->isArray()) return fail(place + "." + key, "is not an array"), nullptr;
    return &value->asArray();
  }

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

  std::optional<double> price(const Value& object, const char* key, const std::string& place) {
    auto text = string(object, key, place, false);
    if (!text) return 0.0;
    char* end = nullptr;
    double price = std::strtod(text->c_str(), &end);
    if (text->empty() || *end != '\0' || !(price >= 0)) return fail(place + "." + key, "is not a price"), std::nullopt;
    return price;
  }

  std::optional<int64_t> integer(const Value& object, const char* key, const std::string& place) {
    const Value* value = object.find(key);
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
  if (type == SKProductDiscount::Type::subscription) {
    auto identifier = reader.string(entry, "offerID", place);
    if (!identifier) return std::nullopt;
    offer.identifier = *identifier;
  }
  auto mode = reader.string(entry, "paymentMode", place);
  auto period = reader.string(entry, "subscriptionPeriod", place);
  auto price = reader.price(entry, "displayPrice", place);
  auto periods = reader.integer(entry, "numberOfPeriods", place);
  if (!mode || !period || !price || !reader.problem.empty()) return std::nullopt;
  auto knownMode = paymentMode(*mode);
  if (!knownMode) return reader.fail(place + ".paymentMode", "is not free, payAsYouGo or payUpFront"), std::nullopt;
  offer.paymentMode = *knownMode;
  offer.subscriptionPeriod = *period;
  offer.price = *price;
  offer.numberOfPeriods = static_cast<int>(periods.value_or(1));
  return offer;
}

std::optional<StoreConfiguration::Product> readProduct(Reader& reader, const Value& entry, const std::string& place,
                                                       const std::string& groupIdentifier) {
  if (!entry.isDictionary()) return reader.fail(place, "is not an object"), std::nullopt;
  StoreConfiguration::Product product;
  auto identifier = reader.string(entry, "productID", place);
  auto type = reader.string(entry, "type", place);
  auto price = reader.price(entry, "displayPrice", place);
  if (!identifier || !type || !price) return std::nullopt;
  auto knownType = productType(*type);
  if (!knownType) return reader.fail(place + ".type", "is not a known product type"), std::nullopt;
  product.type = *knownType;
  product.referenceName = reader.string(entry, "referenceName", place, false).value_or("");
  product.product.productIdentifier = *identifier;
  product.product.price = *price;
  product.product.subscriptionGroupIdentifier = groupIdentifier;

  const Array* localizations = reader.array(entry, "localizations", place);
  if (!localizations) return std::nullopt;
  if (!localizations->empty()) {
    const Value& first = localizations->front();
    std::string localizationPlace = place + ".localizations[0]";
    product.product.localizedTitle = reader.string(first, "displayName", localizationPlace, false).value_or("");
    product.product.localizedDescription = reader.string(first, "description", localizationPlace, false).value_or("");
    product.product.priceLocaleIdentifier = reader.string(first, "locale", localizationPlace, false).value_or("");
  }

  if (product.type == StoreConfiguration::ProductType::autoRenewableSubscription) {
    product.product.subscriptionPeriod = reader.string(entry, "recurringSubscriptionPeriod", place).value_or("");
    if (const Value* introductory = entry.find("introductoryOffer"); introductory && !introductory->isNull()) {
      product.product.introductoryPrice =
          readOffer(reader, *introductory, place + ".introductoryOffer", SKProductDiscount::Type::introductory);
    }
    const Array* offers = reader.array(entry, "adHocOffers", place);
    if (!offers) return std::nullopt;
    for (size_t index = 0; index < offers->size(); ++index) {
      auto offer = readOffer(reader, (*offers)[index], place + ".adHocOffers[" + std::to_string(index) + "]",
                             SKProductDiscount::Type::subscription);
      if (offer) product.product.discounts.push_back(std::move(*offer));
    }
  }
  if (!reader.problem.empty()) return std::nullopt;
  return product;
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
  into.productsRequestFailureCode = reader.integer(settings, "_productsRequestFailureCode", place);
  into.receiptRefreshFailureCode = reader.integer(settings, "_receiptRefreshFailureCode", place);
  into.restoreFailureCode = reader.integer(settings, "_restoreFailureCode", place);
}

}  // namespace

const StoreConfiguration::Product* StoreConfiguration::find(const std::string& productIdentifier) const {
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
  auto document = JSONSerialization::jsonObject(text, &jsonError);
  if (!document) return refuse("is not JSON");
  if (!document->isDictionary()) return refuse("is not a JSON object");

  Reader reader;
  StoreConfiguration configuration;
  auto add = [&](const Array* entries, const std::string& place, const std::string& group) {
    if (!entries) return;
    for (size_t index = 0; index < entries->size(); ++index) {
      auto product = readProduct(reader, (*entries)[index], place + "[" + std::to_string(index) + "]", group);
      if (product) configuration.products.push_back(std::move(*product));
    }
  };
  add(reader.array(*document, "products", "configuration"), "products", "");
  add(reader.array(*document, "nonRenewingSubscriptions", "configuration"), "nonRenewingSubscriptions", "");
  if (const Array* groups = reader.array(*document, "subscriptionGroups", "configuration")) {
    for (size_t index = 0; index < groups->size(); ++index) {
      std::string place = "subscriptionGroups[" + std::to_string(index) + "]";
      const Value& group = (*groups)[index];
      auto identifier = reader.string(group, "id", place);
      if (!identifier) break;
      add(reader.array(group, "subscriptions", place), place + ".subscriptions", *identifier);
    }
  }
  if (const Value* settings = document->find("settings")) readSettings(reader, *settings, configuration.settings);
  if (!reader.problem.empty()) return refuse("is wrong at " + reader.problem);

  std::set<std::string> identifiers;
  for (const auto& each : configuration.products) {
    if (!identifiers.insert(each.product.productIdentifier).second) {
      return refuse("names product " + each.product.productIdentifier + " twice");
    }
  }
  return configuration;
}

Result<StoreConfiguration, std::string> StoreConfiguration::load(const std::string& path) {
  auto contents = FileManager::defaultManager().contents(path);
  if (!contents) return "cannot read the store configuration " + path;
  auto configuration = parse(contents->toString());
  if (!configuration) return path + ": " + configuration.error();
  return configuration;
}

}  // namespace platform
