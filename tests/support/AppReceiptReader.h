#pragma once

#include <string>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Value.h"

namespace test_support {

// Reads an app receipt as an app or its server would, with the crypto library's generic ASN.1
// reader rather than any code of the store's: the PKCS#7 signature is checked against the trusted
// certificate, then the content's attribute SET is read. Answers the attributes under the public
// JSON names ("bundle_id", "application_version", "receipt_creation_date", "in_app" with
// "quantity", "product_id", "transaction_id", "original_transaction_id", "purchase_date",
// "original_purchase_date", "expires_date", "cancellation_date", "web_order_line_item_id"), the
// opaque value and SHA-1 hash as base64 under "opaque_value" and "sha1_hash"; null when the
// receipt does not open or an attribute is not of its type.
platform::Value readAppReceipt(const platform::Data& container, const std::string& trustedCertificatePEM);

}  // namespace test_support
