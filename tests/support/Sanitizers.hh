// Whether the test program runs under AddressSanitizer. Its allocator
// replaces glibc's (it does not check the heap of uninstrumented libraries),
// and it reserves terabytes of address space at start, so that a program
// run under an address-space limit (ulimit -v) can't start at all.
#ifndef SANITIZERS_HH
#define SANITIZERS_HH

constexpr bool kUnderAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

#endif
