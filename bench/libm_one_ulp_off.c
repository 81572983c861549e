/* For bench/replay_agree.sh: preloaded under the game, every float answer
 * of the maths library's sin, cos, sincos, tan, atan2, atan, asin, acos,
 * exp, exp2, pow and log comes back one ulp further from zero, as another
 * library's might (but at 0, where every library is exact: cos 0 stays 1).
 * The drawing moves a hair; a game whose landings depend on these would
 * play differently.
 *
 *   cc -O2 -fno-builtin -shared -fPIC -o /tmp/libm_one_ulp_off.so bench/libm_one_ulp_off.c -ldl -lm
 *   printf '#!/bin/sh\nLD_PRELOAD=/tmp/libm_one_ulp_off.so exec build/reefpop "$@"\n' > /tmp/off.sh
 *   bash bench/replay_agree.sh DIR gcc=build/reefpop one-ulp-off=/tmp/off.sh */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <math.h>

static float off(float v) { return isfinite(v) && v != 0.f ? nextafterf(v, v > 0.f ? INFINITY : -INFINITY) : v; }

#define ONE(name)                                                      \
  float name(float x) {                                                \
    static float (*real)(float);                                       \
    if (!real) real = (float (*)(float))dlsym(RTLD_NEXT, #name);       \
    return x == 0.f ? real(x) : off(real(x));                                               \
  }
#define TWO(name)                                                      \
  float name(float y, float x) {                                       \
    static float (*real)(float, float);                                \
    if (!real) real = (float (*)(float, float))dlsym(RTLD_NEXT, #name); \
    return y == 0.f && x == 0.f ? real(y, x) : off(real(y, x));                                            \
  }
ONE(sinf) ONE(cosf) ONE(tanf) ONE(atanf) ONE(asinf) ONE(acosf) ONE(expf) ONE(exp2f) ONE(logf)
TWO(atan2f) TWO(powf)

void sincosf(float x, float *s, float *c) {
  static void (*real)(float, float *, float *);
  if (!real) real = (void (*)(float, float *, float *))dlsym(RTLD_NEXT, "sincosf");
  real(x, s, c);
  if (x == 0.f) return;
  *s = off(*s);
  *c = off(*c);
}
