// A benchmark is a test, built for release, that measures a figure and its floor in the same run.
#pragma once

#include "support/Testing.h"

#include <chrono>
#include <cstdio>

template <class Work>
double Milliseconds(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Prints the figure beside its floor, and fails when it is more than "bound" times the floor. Both return their own
// milliseconds, so that set-up can stay outside. They run in turn, and the best run of each counts. The floor may be
// another program's time for the same work, which then names it.
template <class Figure, class Floor>
std::pair<double, double> BestRuns(int runs, Figure&& measureFigure, Floor&& measureFloor)
{
    double figure = HUGE_VAL;
    double floor = HUGE_VAL;
    for (int run = 0; run < runs; ++run)
    {
        floor = std::min(floor, measureFloor());
        figure = std::min(figure, measureFigure());
    }
    return {figure, floor};
}

template <class Figure, class Floor>
void Compare(const char* name, double bound, int runs, Figure&& measureFigure, Floor&& measureFloor,
             const char* floorName = "floor")
{
    const auto [figure, floor] = BestRuns(runs, measureFigure, measureFloor);
    std::printf("%-44s %9.1f ms   %-18s %9.1f ms   ratio %5.2f   bound %4.1f\n", name, figure, floorName, floor,
                figure / floor, bound);
    std::fflush(stdout);
    EXPECT_LE(figure, floor * bound) << name;
}
