// Which sanitizer a file is compiled under, from what g++ and clang each say:
// ZARVO_ADDRESS_SANITIZED, ZARVO_THREAD_SANITIZED, and ZARVO_SANITIZED for either.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZARVO_ADDRESS_SANITIZED 1
#endif
#if defined(__SANITIZE_THREAD__)
#define ZARVO_THREAD_SANITIZED 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(ZARVO_ADDRESS_SANITIZED)
#define ZARVO_ADDRESS_SANITIZED 1
#endif
#if __has_feature(thread_sanitizer) && !defined(ZARVO_THREAD_SANITIZED)
#define ZARVO_THREAD_SANITIZED 1
#endif
#endif
#if defined(ZARVO_ADDRESS_SANITIZED) || defined(ZARVO_THREAD_SANITIZED)
#define ZARVO_SANITIZED 1
#endif
