/*
 * Defines the notification API's option masks and status values as plain 64-bit integers. Options
 * are combined with bitwise or and tested with bitwise and.
 */
#pragma once

#include <cstdint>

namespace platform {

// What an authorization request asks for; a bit mask.
using UNAuthorizationOptions = uint64_t;
inline constexpr UNAuthorizationOptions UNAuthorizationOptionBadge = 1 << 0;
inline constexpr UNAuthorizationOptions UNAuthorizationOptionSound = 1 << 1;
inline constexpr UNAuthorizationOptions UNAuthorizationOptionAlert = 1 << 2;
inline constexpr UNAuthorizationOptions UNAuthorizationOptionCarPlay = 1 << 3;
// Bits 4 and 5 are unused among the authorization options; requestAuthorization tests this bit to
// grant without asking.
inline constexpr UNAuthorizationOptions UNAuthorizationOptionProvisional = 1 << 6;

// How a notification arriving in the foreground is shown; a bit mask.
using UNNotificationPresentationOptions = uint64_t;
// An empty mask means the foreground notification is shown in no way; the centre uses it when
// there is no delegate.
inline constexpr UNNotificationPresentationOptions UNNotificationPresentationOptionNone = 0;
inline constexpr UNNotificationPresentationOptions UNNotificationPresentationOptionBadge = 1 << 0;
inline constexpr UNNotificationPresentationOptions UNNotificationPresentationOptionSound = 1 << 1;
inline constexpr UNNotificationPresentationOptions UNNotificationPresentationOptionAlert = 1 << 2;
inline constexpr UNNotificationPresentationOptions UNNotificationPresentationOptionList = 1 << 3;
inline constexpr UNNotificationPresentationOptions UNNotificationPresentationOptionBanner = 1 << 4;

// What choosing a notification action does; a bit mask.
using UNNotificationActionOptions = uint64_t;
inline constexpr UNNotificationActionOptions UNNotificationActionOptionNone = 0;
inline constexpr UNNotificationActionOptions UNNotificationActionOptionAuthenticationRequired = 1 << 0;
inline constexpr UNNotificationActionOptions UNNotificationActionOptionDestructive = 1 << 1;
inline constexpr UNNotificationActionOptions UNNotificationActionOptionForeground = 1 << 2;

using UNNotificationCategoryOptions = uint64_t;
// Categories define no option bits besides none.
inline constexpr UNNotificationCategoryOptions UNNotificationCategoryOptionNone = 0;

// requestAuthorization treats authorized, provisional and ephemeral as granted, and notDetermined
// and denied as not granted.
enum class UNAuthorizationStatus : int64_t {
  notDetermined = 0,
  denied = 1,
  authorized = 2,
  ephemeral = 3,
  provisional = 4,
};

}  // namespace platform
