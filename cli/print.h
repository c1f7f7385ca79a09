#pragma once

// What tavro-cli writes: a listing in the format asked for, JSON documents, and lines to
// standard error. Output that did not arrive is a failure, never a success.

#include <nlohmann/json.hpp>
#include <string>

#include "cli/output.h"

namespace tavro::cli {

// Prints a listing as a table, CSV (the byte-order mark first when `bom`) or JSON.
void Print(const Listing& listing, Format format, bool bom);
// A list a command goes through only so far (rank, compare): said on standard error, and in
// JSON beside the rows ("things" names what it lists).
void PrintCapped(const Listing& listing, Format format, bool bom, const char* things);
void PrintJson(const nlohmann::ordered_json& document);
// A line to standard error; site text in it reaches the terminal without control bytes.
void SayError(const std::string& message);

}  // namespace tavro::cli
