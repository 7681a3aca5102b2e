// Names for copies of objects: a name no object has stays as it is; a taken one becomes its stem
// (the name without a " (n)" ending) with the lowest number from 2 up that no object's name has
// yet: "img.png (2)", "img.png (3)"... Every name given counts as taken from then on, so a whole
// paste is named at the cost of one look-up per copy.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CopyNames {
 public:
    explicit CopyNames(const std::vector<std::string>& taken);

    std::string take(const std::string& name);

 private:
    std::unordered_set<std::string> _taken;
    // For each stem, the lowest number that may still be free: names are only ever added.
    std::unordered_map<std::string, int> _lowest_free;
};
