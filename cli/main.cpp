// artmap: train, test and evaluate ARTMAP classifiers on CSV and LIBSVM files.
#include <artmap.h>

#include <CLI/CLI.hpp>
#include <functional>
#include <iostream>
#include <new>

#include "commands.h"
#include "errors.h"

int main(int argc, char** argv) {
    CLI::App app("Train, test and evaluate ARTMAP classifiers on CSV and LIBSVM data.", "artmap");
    app.require_subcommand(1);
    app.footer(
        "Run 'artmap COMMAND --help' for a command's options.\n"
        "Exit status: 0 on success; 1 for bad data, a bad model file or a value the library refuses;\n"
        "2 for a usage error.\n");
    cli::addTrainCommand(app);
    cli::addTestCommand(app);
    cli::addEvalCommand(app);
    cli::addTuneCommand(app);
    cli::addInfoCommand(app);
    cli::addPlotCommand(app);
    cli::addDemoCommand(app);

    // CLI11 would report a mistyped command, or an unknown option before any, only as a missing command.
    if (argc > 1 && argv[1][0] == '-' && app.get_option_no_throw(argv[1]) == nullptr) {
        std::cerr << "artmap: unknown option (" << argv[1] << "); run 'artmap --help' for the commands\n";
        return cli::kExitUsage;
    }
    if (argc > 1 && argv[1][0] != '-') {
        std::string known;
        bool found = false;
        const CLI::App& commands = app;
        for (const CLI::App* command : commands.get_subcommands(std::function<bool(const CLI::App*)>())) {
            known += (known.empty() ? "" : ", ") + command->get_name();
            found = found || command->get_name() == argv[1];
        }
        if (!found) {
            std::cerr << "artmap: unknown command (" << argv[1] << "); the commands are " << known << '\n';
            return cli::kExitUsage;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : cli::kExitUsage;
    } catch (const cli::UsageError& error) {
        std::cerr << "artmap: " << error.what() << '\n';
        return cli::kExitUsage;
    } catch (const cli::DataError& error) {
        std::cerr << "artmap: " << error.what() << '\n';
        return cli::kExitBadData;
    } catch (const MsgException& error) {
        std::cerr << "artmap: " << error.msg << '\n';
        return cli::kExitBadData;
    } catch (const std::bad_alloc&) {
        std::cerr << "artmap: out of memory\n";
        return cli::kExitBadData;
    } catch (const std::exception& error) {
        std::cerr << "artmap: " << error.what() << '\n';
        return cli::kExitBadData;
    }
    return 0;
}
