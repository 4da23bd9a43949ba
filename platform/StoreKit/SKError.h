/*
 * Names StoreKit's error domain and the numeric codes of its errors, which the simulation's
 * settings use to choose how a request fails. The payment queue journal stores only an error's
 * number, so a code's value must stay fixed.
 */
#pragma once

#include <cstdint>

namespace platform {

// StoreKit's error domain and its codes.
inline constexpr char kSKErrorDomain[] = "SKErrorDomain";

enum SKErrorCode : int64_t {
  SKErrorUnknown = 0,
  SKErrorClientInvalid = 1,
  SKErrorPaymentCancelled = 2,
  SKErrorPaymentInvalid = 3,
  SKErrorPaymentNotAllowed = 4,
  SKErrorStoreProductNotAvailable = 5,
  SKErrorCloudServicePermissionDenied = 6,
  SKErrorCloudServiceNetworkConnectionFailed = 7,
  SKErrorCloudServiceRevoked = 8,
  SKErrorPrivacyAcknowledgementRequired = 9,
  SKErrorUnauthorizedRequestData = 10,
  SKErrorInvalidOfferIdentifier = 11,
  SKErrorInvalidSignature = 12,
  SKErrorMissingOfferParams = 13,
  SKErrorInvalidOfferPrice = 14,
  SKErrorIneligibleForOffer = 18,
};

}  // namespace platform
