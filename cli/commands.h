// The subcommands of the artmap tool, each registered on the top-level app.
#ifndef ARTMAP_CLI_COMMANDS_H
#define ARTMAP_CLI_COMMANDS_H

#include <CLI/CLI.hpp>

namespace cli {

void addTrainCommand(CLI::App& app);
void addTestCommand(CLI::App& app);
void addEvalCommand(CLI::App& app);
void addTuneCommand(CLI::App& app);
void addInfoCommand(CLI::App& app);
void addPlotCommand(CLI::App& app);
void addDemoCommand(CLI::App& app);

}  // namespace cli

#endif
