// Where a run of rows being built checks in, every few milliseconds: to report how far it got, and
// to be stopped by an exception.
#pragma once

namespace nolone {

/// Told by a count of a run of positions as its rows are built, bottom up; each call may throw
/// CountStopped.
class CountWatch {
 public:
  /// The rows of the run's positions from `built_from` on are built, or their paths' tops'
  /// where the paths are divided.
  virtual void rows_built(int built_from) = 0;

  /// The divided path ending at `bottom` goes on: its products have done `done` of its
  /// estimated work.
  virtual void dividing(int bottom, double done) = 0;

  /// The divided path top..bottom is counted, at the estimated work `cost`.
  virtual void divided(int top, int bottom, double cost) = 0;

 protected:
  ~CountWatch() = default;
};

}  // namespace nolone
