"""Tests of the benchmark's pure parts: the split into clock states."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_iconv import clock_states  # noqa: E402


class ClockStates(unittest.TestCase):
    def test_two_clear_groups_are_labelled_fast_and_slow(self):
        self.assertEqual(clock_states([10, 10.2, 15, 10.1, 15.3]), [0, 0, 1, 0, 1])
        self.assertEqual(clock_states([21, 14, 14.5, 20, 20.5, 14.2]), [1, 0, 0, 1, 1, 0])

    def test_one_state_or_noise_gives_none(self):
        cases = [
            [10, 10.1, 10.3, 10.2, 10.05],  # one state
            [10, 10.4, 10.8, 11.2, 11.6, 12.0],  # a drift, no gap
            [10, 10.1, 10.2, 10.1, 16],  # one outlier is not a state
            [10, 16, 10.1],  # too few pairs to tell
            [10, 10.5, 14, 11, 15, 12],  # the gap is narrower than the spread
        ]
        for times in cases:
            with self.subTest(times=times):
                self.assertIsNone(clock_states(times))


if __name__ == "__main__":
    unittest.main()
