// Declaration helpers of the library's public headers, which C11 and C++11
// (or later) programs include alike: C linkage for C++ callers, the mark of
// a name the shared library exports, and the fixed underlying type that the
// enumerations take in C++.
#pragma once

#ifdef __cplusplus
#define ZTPARAM_BEGIN_DECLS extern "C" {
#define ZTPARAM_END_DECLS }
/// `enum Name ZTPARAM_ENUM_TYPE(type) {...}`: the underlying type in C++;
/// in C the enumeration is as wide as an int.
#define ZTPARAM_ENUM_TYPE(type) : type
#else
#define ZTPARAM_BEGIN_DECLS
#define ZTPARAM_END_DECLS
#define ZTPARAM_ENUM_TYPE(type)
#endif

/// A call or object of the library's interface. The shared library is built
/// with hidden visibility, so these are the only names it exports.
#if defined(__GNUC__) || defined(__clang__)
#define ZTPARAM_API __attribute__((visibility("default")))
#else
#define ZTPARAM_API
#endif
