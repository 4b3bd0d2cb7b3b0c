#include "vexa_ui/src/theme/material_color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace vexa::material {
namespace {

using Vec3 = std::array<double, 3>;
constexpr double kPi = 3.14159265358979323846;

// JavaScript's rounding (halves go up), which the reference relies on.
double jsRound(double x) {
  const double f = std::floor(x);
  return x - f >= 0.5 ? f + 1 : f;
}

double signum(double x) { return x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0); }
double lerp(double a, double b, double t) { return (1.0 - t) * a + t * b; }
double clampDouble(double lo, double hi, double x) { return x < lo ? lo : (x > hi ? hi : x); }
double sanitizeDegrees(double d) {
  d = std::fmod(d, 360.0);
  if (d < 0) d += 360.0;
  return d;
}

Vec3 matrixMultiply(const Vec3& row, const double (&m)[3][3]) {
  return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
          row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
          row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

constexpr double kSrgbToXyz[3][3] = {{0.41233895, 0.35762064, 0.18051042},
                                     {0.2126, 0.7152, 0.0722},
                                     {0.01932141, 0.11916382, 0.95034478}};
constexpr double kXyzToSrgb[3][3] = {
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}};
constexpr double kWhitePoint[3] = {95.047, 100.0, 108.883};

std::uint32_t argbFromRgb(int r, int g, int b) {
  return 0xFF000000u | (std::uint32_t(r & 255) << 16) | (std::uint32_t(g & 255) << 8) |
         std::uint32_t(b & 255);
}
int redOf(std::uint32_t argb) { return int((argb >> 16) & 255); }
int greenOf(std::uint32_t argb) { return int((argb >> 8) & 255); }
int blueOf(std::uint32_t argb) { return int(argb & 255); }

double linearized(int component) {
  const double n = component / 255.0;
  if (n <= 0.040449936) return n / 12.92 * 100.0;
  return std::pow((n + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double component) {
  const double n = component / 100.0;
  const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
  return int(clampDouble(0, 255, jsRound(d * 255.0)));
}

std::uint32_t argbFromLinrgb(const Vec3& l) {
  return argbFromRgb(delinearized(l[0]), delinearized(l[1]), delinearized(l[2]));
}

Vec3 xyzFromArgb(std::uint32_t argb) {
  return matrixMultiply({linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))},
                        kSrgbToXyz);
}

double labF(double t) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  return t > e ? std::pow(t, 1.0 / 3.0) : (kappa * t + 16) / 116;
}

double labInvf(double ft) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  const double ft3 = ft * ft * ft;
  return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

std::uint32_t argbFromLstar(double lstar) {
  const int c = delinearized(yFromLstar(lstar));
  return argbFromRgb(c, c, c);
}

struct ViewingConditions {
  double n, aw, nbb, ncb, c, nc;
  Vec3 rgbD;
  double fl, fLRoot, z;

  static ViewingConditions make() {
    const double adaptingLuminance = (200.0 / kPi) * yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;
    const auto& xyz = kWhitePoint;
    const double rW = xyz[0] * 0.401288 + xyz[1] * 0.650173 + xyz[2] * -0.051461;
    const double gW = xyz[0] * -0.250268 + xyz[1] * 1.204414 + xyz[2] * 0.045854;
    const double bW = xyz[0] * -0.002079 + xyz[1] * 0.048952 + xyz[2] * 0.953127;
    const double f = 0.8 + surround / 10.0;
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = d > 1.0 ? 1.0 : (d < 0.0 ? 0.0 : d);
    const double nc = f;
    const Vec3 rgbD = {d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    const double n = yFromLstar(backgroundLstar) / kWhitePoint[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    const Vec3 factors = {std::pow((fl * rgbD[0] * rW) / 100.0, 0.42),
                          std::pow((fl * rgbD[1] * gW) / 100.0, 0.42),
                          std::pow((fl * rgbD[2] * bW) / 100.0, 0.42)};
    const Vec3 rgbA = {(400.0 * factors[0]) / (factors[0] + 27.13), (400.0 * factors[1]) / (factors[1] + 27.13),
                       (400.0 * factors[2]) / (factors[2] + 27.13)};
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    return {n, aw, nbb, nbb, c, nc, rgbD, fl, std::pow(fl, 0.25), z};
  }
};

const ViewingConditions& defaultConditions() {
  static const ViewingConditions conditions = ViewingConditions::make();
  return conditions;
}

struct Cam {
  double hue, chroma;
};

Cam camFromInt(std::uint32_t argb) {
  const auto& vc = defaultConditions();
  const double redL = linearized(redOf(argb));
  const double greenL = linearized(greenOf(argb));
  const double blueL = linearized(blueOf(argb));
  const double x = 0.41233895 * redL + 0.35762064 * greenL + 0.18051042 * blueL;
  const double y = 0.2126 * redL + 0.7152 * greenL + 0.0722 * blueL;
  const double z = 0.01932141 * redL + 0.11916382 * greenL + 0.95034478 * blueL;
  const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
  const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
  const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
  const double rD = vc.rgbD[0] * rC;
  const double gD = vc.rgbD[1] * gC;
  const double bD = vc.rgbD[2] * bC;
  const double rAF = std::pow((vc.fl * std::abs(rD)) / 100.0, 0.42);
  const double gAF = std::pow((vc.fl * std::abs(gD)) / 100.0, 0.42);
  const double bAF = std::pow((vc.fl * std::abs(bD)) / 100.0, 0.42);
  const double rA = (signum(rD) * 400.0 * rAF) / (rAF + 27.13);
  const double gA = (signum(gD) * 400.0 * gAF) / (gAF + 27.13);
  const double bA = (signum(bD) * 400.0 * bAF) / (bAF + 27.13);
  const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
  const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
  const double atanDegrees = (std::atan2(b, a) * 180.0) / kPi;
  const double hue = atanDegrees < 0 ? atanDegrees + 360.0 : (atanDegrees >= 360 ? atanDegrees - 360.0 : atanDegrees);
  const double ac = p2 * vc.nbb;
  const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
  const double huePrime = hue < 20.14 ? hue + 360 : hue;
  const double eHue = 0.25 * (std::cos((huePrime * kPi) / 180.0 + 2.0) + 3.8);
  const double p1 = (50000.0 / 13.0) * eHue * vc.nc * vc.ncb;
  const double t = (p1 * std::sqrt(a * a + b * b)) / (u + 0.305);
  const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  const double c = alpha * std::sqrt(j / 100.0);
  return {hue, c};
}

// The solver's constant tables, as the reference publishes them.
constexpr double kScaledDiscountFromLinrgb[3][3] = {{0.001200833568784504, 0.002389694492170889, 0.0002795742885861124}, {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398}, {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076}};
constexpr double kLinrgbFromScaledDiscount[3][3] = {{1373.2198709594231, -1100.4251190754821, -7.278681089101213}, {-271.815969077903, 559.6580465940733, -32.46047482791194}, {1.9622899599665666, -57.173814538844006, 308.7233197812385}};
constexpr double kCriticalPlanes[255] = {0.015176349177441876, 0.045529047532325624, 0.07588174588720938, 0.10623444424209313, 0.13658714259697685, 0.16693984095186062, 0.19729253930674434, 0.2276452376616281, 0.2579979360165119, 0.28835063437139563, 0.3188300904430532, 0.350925934958123, 0.3848314933096426, 0.42057480301049466, 0.458183274052838, 0.4976837250274023, 0.5391024159806381, 0.5824650784040898, 0.6277969426914107, 0.6751227633498623, 0.7244668422128921, 0.775853049866786, 0.829304845476233, 0.8848452951698498, 0.942497089126609, 1.0022825574869039, 1.0642236851973577, 1.1283421258858297, 1.1946592148522128, 1.2631959812511864, 1.3339731595349034, 1.407011200216447, 1.4823302800086415, 1.5599503113873272, 1.6398909516233677, 1.7221716113234105, 1.8068114625156377, 1.8938294463134073, 1.9832442801866852, 2.075074464868551, 2.1693382909216234, 2.2660538449872063, 2.36523901573795, 2.4669114995532007, 2.5710888059345764, 2.6777882626779785, 2.7870270208169257, 2.898822059350997, 3.0131901897720907, 3.1301480604002863, 3.2497121605402226, 3.3718988244681087, 3.4967242352587946, 3.624204428461639, 3.754355295633311, 3.887192587735158, 4.022731918402185, 4.160988767090289, 4.301978482107941, 4.445716283538092, 4.592217266055746, 4.741496401646282, 4.893568542229298, 5.048448422192488, 5.20615066083972, 5.3666897647573375, 5.5300801301023865, 5.696336044816294, 5.865471690767354, 6.037501145825082, 6.212438385869475, 6.390297286737924, 6.571091626112461, 6.7548350853498045, 6.941541251256611, 7.131223617812143, 7.323895587840543, 7.5195704746346665, 7.7182615035334345, 7.919981813454504, 8.124744458384042, 8.332562408825165, 8.543448553206703, 8.757415699253682, 8.974476575321063, 9.194643831691977, 9.417930041841839, 9.644347703669503, 9.873909240696694, 10.106627003236781, 10.342513269534024, 10.58158024687427, 10.8238400726681, 11.069304815507364, 11.317986476196008, 11.569896988756009, 11.825048221409341, 12.083451977536606, 12.345119996613247, 12.610063955123938, 12.878295467455942, 13.149826086772048, 13.42466730586372, 13.702830557985108, 13.984327217668513, 14.269168601521828, 14.55736596900856, 14.848930523210871, 15.143873411576273, 15.44220572664832, 15.743938506781891, 16.04908273684337, 16.35764934889634, 16.66964922287304, 16.985093187232053, 17.30399201960269, 17.62635644741625, 17.95219714852476, 18.281524751807332, 18.614349837764564, 18.95068293910138, 19.290534541298456, 19.633915083172692, 19.98083495742689, 20.331304511189067, 20.685334046541502, 21.042933821039977, 21.404114048223256, 21.76888489811322, 22.137256497705877, 22.50923893145328, 22.884842241736916, 23.264076429332462, 23.6469514538663, 24.033477234264016, 24.42366364919083, 24.817520537484558, 25.21505769858089, 25.61628489293138, 26.021211842414342, 26.429848230738664, 26.842203703840827, 27.258287870275353, 27.678110301598522, 28.10168053274597, 28.529008062403893, 28.96010235337422, 29.39497283293396, 29.83362889318845, 30.276079891419332, 30.722335150426627, 31.172403958865512, 31.62629557157785, 32.08401920991837, 32.54558406207592, 33.010999283389665, 33.4802739966603, 33.953417292456834, 34.430438229418264, 34.911345834551085, 35.39614910352207, 35.88485700094671, 36.37747846067349, 36.87402238606382, 37.37449765026789, 37.87891309649659, 38.38727753828926, 38.89959975977785, 39.41588851594697, 39.93615253289054, 40.460400508064545, 40.98864111053629, 41.520882981230194, 42.05713473317016, 42.597404951718396, 43.141702194811224, 43.6900349931913, 44.24241185063697, 44.798841244188324, 45.35933162437017, 45.92389141541209, 46.49252901546552, 47.065252796817916, 47.64207110610409, 48.22299226451468, 48.808024568002054, 49.3971762874833, 49.9904556690408, 50.587870934119984, 51.189430279724725, 51.79514187861014, 52.40501387947288, 53.0190544071392, 53.637271562750364, 54.259673423945976, 54.88626804504493, 55.517063457223934, 56.15206766869424, 56.79128866487574, 57.43473440856916, 58.08241284012621, 58.734331877617365, 59.39049941699807, 60.05092333227251, 60.715611475655585, 61.38457167773311, 62.057811747619894, 62.7353394731159, 63.417162620860914, 64.10328893648692, 64.79372614476921, 65.48848194977529, 66.18756403501224, 66.89098006357258, 67.59873767827808, 68.31084450182222, 69.02730813691093, 69.74813616640164, 70.47333615344107, 71.20291564160104, 71.93688215501312, 72.67524319850172, 73.41800625771542, 74.16517879925733, 74.9167682708136, 75.67278210128072, 76.43322770089146, 77.1981124613393, 77.96744375590167, 78.74122893956174, 79.51947534912904, 80.30219030335869, 81.08938110306934, 81.88105503125999, 82.67721935322541, 83.4778813166706, 84.28304815182372, 85.09272707154808, 85.90692527145302, 86.72564993000343, 87.54890820862819, 88.3767072518277, 89.2090541872801, 90.04595612594655, 90.88742016217518, 91.73345337380438, 92.58406282226491, 93.43925555268066, 94.29903859396902, 95.16341895893969, 96.03240364439274, 96.9059996312159, 97.78421388448044, 98.6670533535366, 99.55452497210776};
constexpr double kYFromLinrgb[3] = {0.2126, 0.7152, 0.0722};

double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8, kPi * 2); }

double trueDelinearized(double component) {
  const double n = component / 100.0;
  const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
  return d * 255.0;
}

double chromaticAdaptation(double component) {
  const double af = std::pow(std::abs(component), 0.42);
  return signum(component) * 400.0 * af / (af + 27.13);
}

double hueOf(const Vec3& linrgb) {
  const Vec3 sd = matrixMultiply(linrgb, kScaledDiscountFromLinrgb);
  const double rA = chromaticAdaptation(sd[0]);
  const double gA = chromaticAdaptation(sd[1]);
  const double bA = chromaticAdaptation(sd[2]);
  const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  return std::atan2(b, a);
}

bool areInCyclicOrder(double a, double b, double c) {
  return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis) {
  const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
  return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
          source[2] + (target[2] - source[2]) * t};
}

bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

Vec3 nthVertex(double y, int n) {
  const double kR = kYFromLinrgb[0], kG = kYFromLinrgb[1], kB = kYFromLinrgb[2];
  const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
  const double coordB = n % 2 == 0 ? 0.0 : 100.0;
  if (n < 4) {
    const double r = (y - coordA * kG - coordB * kB) / kR;
    return isBounded(r) ? Vec3{r, coordA, coordB} : Vec3{-1, -1, -1};
  }
  if (n < 8) {
    const double g = (y - coordB * kR - coordA * kB) / kG;
    return isBounded(g) ? Vec3{coordB, g, coordA} : Vec3{-1, -1, -1};
  }
  const double b = (y - coordA * kR - coordB * kG) / kB;
  return isBounded(b) ? Vec3{coordA, coordB, b} : Vec3{-1, -1, -1};
}

std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
  Vec3 left = {-1, -1, -1};
  Vec3 right = left;
  double leftHue = 0, rightHue = 0;
  bool initialized = false;
  bool uncut = true;
  for (int n = 0; n < 12; ++n) {
    const Vec3 mid = nthVertex(y, n);
    if (mid[0] < 0) continue;
    const double midHue = hueOf(mid);
    if (!initialized) {
      left = right = mid;
      leftHue = rightHue = midHue;
      initialized = true;
      continue;
    }
    if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
      uncut = false;
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rightHue = midHue;
      } else {
        left = mid;
        leftHue = midHue;
      }
    }
  }
  return {left, right};
}

Vec3 bisectToLimit(double y, double targetHue) {
  const auto segment = bisectToSegment(y, targetHue);
  Vec3 left = segment[0];
  double leftHue = hueOf(left);
  Vec3 right = segment[1];
  for (int axis = 0; axis < 3; ++axis) {
    if (left[axis] == right[axis]) continue;
    double lPlane, rPlane;
    if (left[axis] < right[axis]) {
      lPlane = std::floor(trueDelinearized(left[axis]) - 0.5);
      rPlane = std::ceil(trueDelinearized(right[axis]) - 0.5);
    } else {
      lPlane = std::ceil(trueDelinearized(left[axis]) - 0.5);
      rPlane = std::floor(trueDelinearized(right[axis]) - 0.5);
    }
    for (int i = 0; i < 8; ++i) {
      if (std::abs(rPlane - lPlane) <= 1) break;
      const double mPlane = std::floor((lPlane + rPlane) / 2.0);
      const Vec3 mid = setCoordinate(left, kCriticalPlanes[int(mPlane)], right, axis);
      const double midHue = hueOf(mid);
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rPlane = mPlane;
      } else {
        left = mid;
        leftHue = midHue;
        lPlane = mPlane;
      }
    }
  }
  return {(left[0] + right[0]) / 2, (left[1] + right[1]) / 2, (left[2] + right[2]) / 2};
}

double inverseChromaticAdaptation(double adapted) {
  const double adaptedAbs = std::abs(adapted);
  const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
  return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

std::uint32_t findResultByJ(double hueRadians, double chroma, double y) {
  double j = std::sqrt(y) * 11.0;
  const auto& vc = defaultConditions();
  const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
  const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double hSin = std::sin(hueRadians);
  const double hCos = std::cos(hueRadians);
  for (int round = 0; round < 5; ++round) {
    const double jNormalized = j / 100.0;
    const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
    const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
    const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
    const double p2 = ac / vc.nbb;
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
    const Vec3 linrgb = matrixMultiply({inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                                        inverseChromaticAdaptation(bA)},
                                       kLinrgbFromScaledDiscount);
    if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) return 0;
    const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
    if (fnj <= 0) return 0;
    if (round == 4 || std::abs(fnj - y) < 0.002) {
      if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) return 0;
      return argbFromLinrgb(linrgb);
    }
    j = j - (fnj - y) * j / (2 * fnj);
  }
  return 0;
}

std::uint32_t solveToInt(double hueDegrees, double chroma, double lstar) {
  if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999) return argbFromLstar(lstar);
  hueDegrees = sanitizeDegrees(hueDegrees);
  const double hueRadians = hueDegrees / 180 * kPi;
  const double y = yFromLstar(lstar);
  const std::uint32_t exact = findResultByJ(hueRadians, chroma, y);
  if (exact != 0) return exact;
  return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

// ---- contrast of tones ----

double ratioOfYs(double y1, double y2) {
  const double lighter = y1 > y2 ? y1 : y2;
  const double darker = lighter == y2 ? y1 : y2;
  return (lighter + 5.0) / (darker + 5.0);
}

double ratioOfTones(double a, double b) {
  return ratioOfYs(yFromLstar(clampDouble(0, 100, a)), yFromLstar(clampDouble(0, 100, b)));
}

double lighterTone(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double darkY = yFromLstar(tone);
  const double lightY = ratio * (darkY + 5.0) - 5.0;
  const double real = ratioOfYs(lightY, darkY);
  if (real < ratio && std::abs(real - ratio) > 0.04) return -1;
  const double value = lstarFromY(lightY) + 0.4;
  return value < 0 || value > 100 ? -1 : value;
}

double darkerTone(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double lightY = yFromLstar(tone);
  const double darkY = ((lightY + 5.0) / ratio) - 5.0;
  const double real = ratioOfYs(lightY, darkY);
  if (real < ratio && std::abs(real - ratio) > 0.04) return -1;
  const double value = lstarFromY(darkY) - 0.4;
  return value < 0 || value > 100 ? -1 : value;
}

double lighterUnsafe(double tone, double ratio) {
  const double v = lighterTone(tone, ratio);
  return v < 0.0 ? 100.0 : v;
}
double darkerUnsafe(double tone, double ratio) {
  const double v = darkerTone(tone, ratio);
  return v < 0.0 ? 0.0 : v;
}

bool tonePrefersLightForeground(double tone) { return jsRound(tone) < 60.0; }

double foregroundTone(double bgTone, double ratio) {
  const double lighter = lighterUnsafe(bgTone, ratio);
  const double darker = darkerUnsafe(bgTone, ratio);
  const double lighterRatio = ratioOfTones(lighter, bgTone);
  const double darkerRatio = ratioOfTones(darker, bgTone);
  if (tonePrefersLightForeground(bgTone)) {
    const bool negligible = std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
    return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighter : darker;
  }
  return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

// ---- tonal palettes ----

class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
  double hue() const { return hue_; }
  double chroma() const { return chroma_; }
  std::uint32_t tone(double t) const {
    auto it = cache_.find(t);
    if (it != cache_.end()) return it->second;
    const std::uint32_t argb = solveToInt(hue_, chroma_, t);
    cache_.emplace(t, argb);
    return argb;
  }

 private:
  double hue_;
  double chroma_;
  mutable std::map<double, std::uint32_t> cache_;
};

struct ContrastCurve {
  double low, normal, medium, high;
  double get(double level) const {
    if (level <= -1.0) return low;
    if (level < 0.0) return lerp(low, normal, (level - (-1)) / 1);
    if (level < 0.5) return lerp(normal, medium, (level - 0) / 0.5);
    if (level < 1.0) return lerp(medium, high, (level - 0.5) / 0.5);
    return high;
  }
};

enum class Role {
  surface, surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
  surfaceContainerHigh, surfaceContainerHighest, onSurface, surfaceVariant, onSurfaceVariant, inverseSurface,
  inverseOnSurface, outline, outlineVariant, shadow, scrim, surfaceTint, primary, onPrimary, primaryContainer,
  onPrimaryContainer, inversePrimary, secondary, onSecondary, secondaryContainer, onSecondaryContainer, error,
  onError, errorContainer, onErrorContainer
};

enum class PaletteKind { primary, secondary, neutral, neutralVariant, error };

struct Scheme {
  Hct source;
  SchemeVariant variant;
  bool dark;
  double contrastLevel;
  TonalPalette primary, secondary, neutral, neutralVariant, error;

  const TonalPalette& palette(PaletteKind kind) const {
    switch (kind) {
      case PaletteKind::primary: return primary;
      case PaletteKind::secondary: return secondary;
      case PaletteKind::neutral: return neutral;
      case PaletteKind::neutralVariant: return neutralVariant;
      case PaletteKind::error: return error;
    }
    return neutral;
  }
  bool fidelity() const { return variant == SchemeVariant::fidelity; }
  bool monochrome() const { return variant == SchemeVariant::monochrome; }
};

struct TonePair {
  Role nearer;  // always "nearer" polarity, never kept together in the roles used here
  Role farther;
};

struct ColorSpec {
  ColorSpec(PaletteKind palette, std::function<double(const Scheme&)> tone, bool isBackground = false,
            std::optional<Role> background = std::nullopt, std::optional<ContrastCurve> curve = std::nullopt,
            std::optional<TonePair> pair = std::nullopt)
      : palette(palette), tone(std::move(tone)), isBackground(isBackground), background(background), curve(curve),
        pair(pair) {}

  PaletteKind palette;
  std::function<double(const Scheme&)> tone;
  bool isBackground;
  std::optional<Role> background;  // resolved per scheme for the highest surface
  std::optional<ContrastCurve> curve;
  std::optional<TonePair> pair;
};

double findDesiredChromaByTone(double hue, double chroma, double tone, bool byDecreasingTone) {
  double answer = tone;
  Hct closest = Hct::from(hue, chroma, tone);
  if (closest.chroma < chroma) {
    double chromaPeak = closest.chroma;
    while (closest.chroma < chroma) {
      answer += byDecreasingTone ? -1.0 : 1.0;
      const Hct potential = Hct::from(hue, chroma, answer);
      if (chromaPeak > potential.chroma) break;
      if (std::abs(potential.chroma - chroma) < 0.4) break;
      if (std::abs(potential.chroma - chroma) < std::abs(closest.chroma - chroma)) closest = potential;
      chromaPeak = std::max(chromaPeak, potential.chroma);
    }
  }
  return answer;
}

double getTone(Role role, const Scheme& s);

ColorSpec colorSpecOf(Role role, const Scheme& s) {
  using R = Role;
  using P = PaletteKind;
  const bool d = s.dark;
  const R highest = d ? R::surfaceBright : R::surfaceDim;
  auto fixed = [](double v) { return [v](const Scheme&) { return v; }; };
  switch (role) {
    case R::surface: return {P::neutral, fixed(d ? 6 : 98), true};
    case R::surfaceDim:
      return {P::neutral, fixed(d ? 6 : ContrastCurve{87, 87, 80, 75}.get(s.contrastLevel)), true};
    case R::surfaceBright:
      return {P::neutral, fixed(d ? ContrastCurve{24, 24, 29, 34}.get(s.contrastLevel) : 98), true};
    case R::surfaceContainerLowest:
      return {P::neutral, fixed(d ? ContrastCurve{4, 4, 2, 0}.get(s.contrastLevel) : 100), true};
    case R::surfaceContainerLow:
      return {P::neutral,
              fixed(d ? ContrastCurve{10, 10, 11, 12}.get(s.contrastLevel)
                      : ContrastCurve{96, 96, 96, 95}.get(s.contrastLevel)),
              true};
    case R::surfaceContainer:
      return {P::neutral,
              fixed(d ? ContrastCurve{12, 12, 16, 20}.get(s.contrastLevel)
                      : ContrastCurve{94, 94, 92, 90}.get(s.contrastLevel)),
              true};
    case R::surfaceContainerHigh:
      return {P::neutral,
              fixed(d ? ContrastCurve{17, 17, 21, 25}.get(s.contrastLevel)
                      : ContrastCurve{92, 92, 88, 85}.get(s.contrastLevel)),
              true};
    case R::surfaceContainerHighest:
      return {P::neutral,
              fixed(d ? ContrastCurve{22, 22, 26, 30}.get(s.contrastLevel)
                      : ContrastCurve{90, 90, 84, 80}.get(s.contrastLevel)),
              true};
    case R::onSurface:
      return {P::neutral, fixed(d ? 90 : 10), false, highest, ContrastCurve{4.5, 7, 11, 21}};
    case R::surfaceVariant: return {P::neutralVariant, fixed(d ? 30 : 90), true};
    case R::onSurfaceVariant:
      return {P::neutralVariant, fixed(d ? 80 : 30), false, highest, ContrastCurve{3, 4.5, 7, 11}};
    case R::inverseSurface: return {P::neutral, fixed(d ? 90 : 20)};
    case R::inverseOnSurface:
      return {P::neutral, fixed(d ? 20 : 95), false, R::inverseSurface, ContrastCurve{4.5, 7, 11, 21}};
    case R::outline:
      return {P::neutralVariant, fixed(d ? 60 : 50), false, highest, ContrastCurve{1.5, 3, 4.5, 7}};
    case R::outlineVariant:
      return {P::neutralVariant, fixed(d ? 30 : 80), false, highest, ContrastCurve{1, 1, 3, 4.5}};
    case R::shadow:
    case R::scrim: return {P::neutral, fixed(0)};
    case R::surfaceTint: return {P::primary, fixed(d ? 80 : 40), true};
    case R::primary:
      return {P::primary, fixed(s.monochrome() ? (d ? 100 : 0) : (d ? 80 : 40)), true, highest,
              ContrastCurve{3, 4.5, 7, 7}, TonePair{R::primaryContainer, R::primary}};
    case R::onPrimary:
      return {P::primary, fixed(s.monochrome() ? (d ? 10 : 90) : (d ? 20 : 100)), false, R::primary,
              ContrastCurve{4.5, 7, 11, 21}};
    case R::primaryContainer: {
      const double tone = s.fidelity() ? s.source.tone : (s.monochrome() ? (d ? 85 : 25) : (d ? 30 : 90));
      return {P::primary, fixed(tone), true, highest, ContrastCurve{1, 1, 3, 4.5},
              TonePair{R::primaryContainer, R::primary}};
    }
    case R::onPrimaryContainer: {
      std::function<double(const Scheme&)> tone;
      if (s.fidelity()) {
        tone = [](const Scheme& sc) { return foregroundTone(colorSpecOf(Role::primaryContainer, sc).tone(sc), 4.5); };
      } else {
        tone = fixed(s.monochrome() ? (d ? 0 : 100) : (d ? 90 : 30));
      }
      return {P::primary, tone, false, R::primaryContainer, ContrastCurve{3, 4.5, 7, 11}};
    }
    case R::inversePrimary:
      return {P::primary, fixed(d ? 40 : 80), false, R::inverseSurface, ContrastCurve{3, 4.5, 7, 7}};
    case R::secondary:
      return {P::secondary, fixed(d ? 80 : 40), true, highest, ContrastCurve{3, 4.5, 7, 7},
              TonePair{R::secondaryContainer, R::secondary}};
    case R::onSecondary:
      return {P::secondary, fixed(s.monochrome() ? (d ? 10 : 100) : (d ? 20 : 100)), false, R::secondary,
              ContrastCurve{4.5, 7, 11, 21}};
    case R::secondaryContainer: {
      std::function<double(const Scheme&)> tone;
      const double initial = d ? 30 : 90;
      if (s.monochrome()) {
        tone = fixed(d ? 30 : 85);
      } else if (!s.fidelity()) {
        tone = fixed(initial);
      } else {
        tone = [initial](const Scheme& sc) {
          return findDesiredChromaByTone(sc.secondary.hue(), sc.secondary.chroma(), initial, !sc.dark);
        };
      }
      return {P::secondary, tone, true, highest, ContrastCurve{1, 1, 3, 4.5},
              TonePair{R::secondaryContainer, R::secondary}};
    }
    case R::onSecondaryContainer: {
      std::function<double(const Scheme&)> tone;
      if (s.monochrome()) {
        tone = fixed(d ? 90 : 10);
      } else if (!s.fidelity()) {
        tone = fixed(d ? 90 : 30);
      } else {
        tone = [](const Scheme& sc) { return foregroundTone(colorSpecOf(Role::secondaryContainer, sc).tone(sc), 4.5); };
      }
      return {P::secondary, tone, false, R::secondaryContainer, ContrastCurve{3, 4.5, 7, 11}};
    }
    case R::error:
      return {P::error, fixed(d ? 80 : 40), true, highest, ContrastCurve{3, 4.5, 7, 7},
              TonePair{R::errorContainer, R::error}};
    case R::onError:
      return {P::error, fixed(d ? 20 : 100), false, R::error, ContrastCurve{4.5, 7, 11, 21}};
    case R::errorContainer:
      return {P::error, fixed(d ? 30 : 90), true, highest, ContrastCurve{1, 1, 3, 4.5},
              TonePair{R::errorContainer, R::error}};
    case R::onErrorContainer:
      return {P::error, fixed(s.monochrome() ? (d ? 90 : 10) : (d ? 90 : 30)), false, R::errorContainer,
              ContrastCurve{3, 4.5, 7, 11}};
  }
  return {P::neutral, fixed(0)};
}

double getTone(Role role, const Scheme& s) {
  const ColorSpec c = colorSpecOf(role, s);
  const bool decreasingContrast = s.contrastLevel < 0;
  if (c.pair) {
    const ColorSpec nearer = colorSpecOf(c.pair->nearer, s);
    const ColorSpec farther = colorSpecOf(c.pair->farther, s);
    constexpr double delta = 10;
    const bool amNearer = role == c.pair->nearer;
    const double bgTone = getTone(*c.background, s);
    const double expansionDir = s.dark ? 1 : -1;
    const double nContrast = nearer.curve->get(s.contrastLevel);
    const double fContrast = farther.curve->get(s.contrastLevel);
    const double nInitial = nearer.tone(s);
    double nTone = ratioOfTones(bgTone, nInitial) >= nContrast ? nInitial : foregroundTone(bgTone, nContrast);
    const double fInitial = farther.tone(s);
    double fTone = ratioOfTones(bgTone, fInitial) >= fContrast ? fInitial : foregroundTone(bgTone, fContrast);
    if (decreasingContrast) {
      nTone = foregroundTone(bgTone, nContrast);
      fTone = foregroundTone(bgTone, fContrast);
    }
    if (!((fTone - nTone) * expansionDir >= delta)) {
      fTone = clampDouble(0, 100, nTone + delta * expansionDir);
      if (!((fTone - nTone) * expansionDir >= delta)) nTone = clampDouble(0, 100, fTone - delta * expansionDir);
    }
    if (50 <= nTone && nTone < 60) {
      if (expansionDir > 0) {
        nTone = 60;
        fTone = std::max(fTone, nTone + delta * expansionDir);
      } else {
        nTone = 49;
        fTone = std::min(fTone, nTone + delta * expansionDir);
      }
    } else if (50 <= fTone && fTone < 60) {
      fTone = expansionDir > 0 ? 60 : 49;
    }
    return amNearer ? nTone : fTone;
  }
  double answer = c.tone(s);
  if (!c.background) return answer;
  const double bgTone = getTone(*c.background, s);
  const double desired = c.curve->get(s.contrastLevel);
  if (ratioOfTones(bgTone, answer) < desired) answer = foregroundTone(bgTone, desired);
  if (decreasingContrast) answer = foregroundTone(bgTone, desired);
  if (c.isBackground && 50 <= answer && answer < 60) answer = ratioOfTones(49, bgTone) >= desired ? 49 : 60;
  return answer;
}

std::uint32_t argbOf(Role role, const Scheme& s) {
  return s.palette(colorSpecOf(role, s).palette).tone(getTone(role, s));
}

}  // namespace

double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }

double lstarFromArgb(std::uint32_t argb) { return 116.0 * labF(xyzFromArgb(argb)[1] / 100.0) - 16.0; }

Hct Hct::fromInt(std::uint32_t argb) {
  const Cam cam = camFromInt(argb);
  return {cam.hue, cam.chroma, lstarFromArgb(argb), argb};
}

Hct Hct::from(double hue, double chroma, double tone) { return fromInt(solveToInt(hue, chroma, tone)); }

MaterialScheme generateScheme(std::uint32_t seedArgb, SchemeVariant variant, bool dark, double contrastLevel) {
  const Hct source = Hct::fromInt(seedArgb);
  const double h = source.hue;
  const double c = source.chroma;
  auto palettes = [&]() -> std::array<TonalPalette, 4> {
    switch (variant) {
      case SchemeVariant::tonalSpot:
        return {TonalPalette(h, 36.0), TonalPalette(h, 16.0), TonalPalette(h, 6.0), TonalPalette(h, 8.0)};
      case SchemeVariant::fidelity:
        return {TonalPalette(h, c), TonalPalette(h, std::max(c - 32.0, c * 0.5)), TonalPalette(h, c / 8.0),
                TonalPalette(h, c / 8.0 + 4.0)};
      case SchemeVariant::monochrome: break;
    }
    return {TonalPalette(h, 0), TonalPalette(h, 0), TonalPalette(h, 0), TonalPalette(h, 0)};
  }();
  const Scheme s{source,      variant,     dark,        contrastLevel, palettes[0],
                 palettes[1], palettes[2], palettes[3], TonalPalette(25.0, 84.0)};
  MaterialScheme m;
  m.primary = argbOf(Role::primary, s);
  m.onPrimary = argbOf(Role::onPrimary, s);
  m.primaryContainer = argbOf(Role::primaryContainer, s);
  m.onPrimaryContainer = argbOf(Role::onPrimaryContainer, s);
  m.inversePrimary = argbOf(Role::inversePrimary, s);
  m.secondary = argbOf(Role::secondary, s);
  m.onSecondary = argbOf(Role::onSecondary, s);
  m.secondaryContainer = argbOf(Role::secondaryContainer, s);
  m.onSecondaryContainer = argbOf(Role::onSecondaryContainer, s);
  m.surface = argbOf(Role::surface, s);
  m.surfaceDim = argbOf(Role::surfaceDim, s);
  m.surfaceBright = argbOf(Role::surfaceBright, s);
  m.surfaceContainerLowest = argbOf(Role::surfaceContainerLowest, s);
  m.surfaceContainerLow = argbOf(Role::surfaceContainerLow, s);
  m.surfaceContainer = argbOf(Role::surfaceContainer, s);
  m.surfaceContainerHigh = argbOf(Role::surfaceContainerHigh, s);
  m.surfaceContainerHighest = argbOf(Role::surfaceContainerHighest, s);
  m.onSurface = argbOf(Role::onSurface, s);
  m.surfaceVariant = argbOf(Role::surfaceVariant, s);
  m.onSurfaceVariant = argbOf(Role::onSurfaceVariant, s);
  m.inverseSurface = argbOf(Role::inverseSurface, s);
  m.inverseOnSurface = argbOf(Role::inverseOnSurface, s);
  m.outline = argbOf(Role::outline, s);
  m.outlineVariant = argbOf(Role::outlineVariant, s);
  m.shadow = argbOf(Role::shadow, s);
  m.scrim = argbOf(Role::scrim, s);
  m.surfaceTint = argbOf(Role::surfaceTint, s);
  m.error = argbOf(Role::error, s);
  m.onError = argbOf(Role::onError, s);
  m.errorContainer = argbOf(Role::errorContainer, s);
  m.onErrorContainer = argbOf(Role::onErrorContainer, s);
  return m;
}

}  // namespace vexa::material
