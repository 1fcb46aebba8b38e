// Motion of the ending, as pure functions of the show time: the toss of the
// soredake caption, the flight of the lines and the fade.  Each named value
// is rounded to float where it is formed; later steps use the rounded value.
#include "show.h"

#include "../tool/tool.h"

#include <cmath>

float flight_time(unsigned int t)
{
    return static_cast<float>((t - 13000u) / 1000.0);
}

// 313.6 t^2, multiplied left to right and rounded once.
float drop_of(float t)
{
    return static_cast<float>(t * 9.8 * t * 32.0);
}

float toss_height(float t)
{
    float const rise = static_cast<float>(t * 512.0);
    float const drop = drop_of(t);
    return static_cast<float>(static_cast<double>(rise) - drop);
}

float turn_angle(float t)
{
    return static_cast<float>(t * 360.0);
}

// d: offset along the flight, out from (512, 256) and away from the viewer,
// less the drop; w: the tumble axis, in the plane and across the flight.
void line_flight(float* d, float* w, float const* base, float t)
{
    float u[3] = {static_cast<float>(base[0] - 512.0),
                  static_cast<float>(base[1] - 256.0), -128.0f};
    normalize(u, u);  // never zero: z is -128
    d[0] = u[0];
    d[1] = u[1];
    d[2] = u[2];
    float const k = static_cast<float>(t * 512.0);
    multiply(d, k);
    float const drop = drop_of(t);
    d[1] = static_cast<float>(static_cast<double>(d[1]) - drop);
    float z[3] = {0, 0, 1};
    crossproduct(w, u, z);
}

float fade_alpha(unsigned int t)
{
    float const f = static_cast<float>(t - 14000u);
    float const g = static_cast<float>(f / 2000.0);
    return static_cast<float>(std::sin(g * 3.141592653589793 * 0.5));
}
