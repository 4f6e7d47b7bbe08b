#include "engine/drive.h"

#include "rules/progress.h"

ModelState StateNow(const Perfektgas &N) {
  ModelState s;
  s.buffer = buffer;
  s.t = t;
  s.dt = dt;
  s.m = m;
  s.dlr = dlr;
  s.ri = ri;
  s.a = a;
  s.b = b;
  s.c = c;
  s.v = v;
  s.P1 = P1;
  s.P2 = P2;
  s.P3 = P3;
  s.P = P;
  s.T = T;
  s.nn = nn;
  s.dr = N.dr;
  s.e = N.e;
  s.Draw = Draw;
  s.Progress = Progress;
  return s;
}

ModelState Drive(Perfektgas &N, const ModelState &from,
                 std::initializer_list<Operation> operations) {
  const std::lock_guard<std::recursive_mutex> lock(RunStateLock());
  buffer = from.buffer;
  t = from.t;
  dt = from.dt;
  m = from.m;
  dlr = from.dlr;
  ri = from.ri;
  a = from.a;
  b = from.b;
  c = from.c;
  v = from.v;
  P1 = from.P1;
  P2 = from.P2;
  P3 = from.P3;
  P = from.P;
  T = from.T;
  nn = from.nn;
  N.dr = from.dr;
  N.e = from.e;
  Draw = from.Draw;
  Progress = from.Progress;
  for (const Operation operation : operations) (N.*operation)();
  return StateNow(N);
}

std::recursive_mutex &RunStateLock() {
  static std::recursive_mutex lock;
  return lock;
}
