#pragma once

#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Date.h"
#include "platform/Foundation/UUID.h"
#include "platform/Simulation/StoreLedger.h"

namespace platform {

// What the simulated store's receipt says, before it is signed, in the public receipt layout: a DER
// SET of attributes, each a SEQUENCE of type (INTEGER), version (INTEGER) and value (OCTET STRING
// holding a DER value). The receipt's attributes: bundle id (2) and app version (3) from the main
// bundle's information, as UTF8Strings; an opaque value (4); the SHA-1 (5) of the device identifier's
// bytes, the opaque value and the bundle id attribute's value; the creation date (12); and one
// in-app purchase receipt (17) per purchase, itself a SET of attributes: quantity (1701, INTEGER),
// product id (1702), transaction id (1703) and original transaction id (1705) as UTF8Strings,
// purchase date (1704) and original purchase date (1706), for a subscription its expiration date
// (1708) and web order line item id (1711, INTEGER), and for a refunded purchase its cancellation
// date (1712). Dates are IA5Strings in RFC 3339 form, UTC.
class StoreReceipt {
 public:
  static Data contents(const std::vector<StorePurchase>& purchases, Date creationDate, const UUID& deviceIdentifier);
};

}  // namespace platform
