// artmap: train, test and evaluate ARTMAP classifiers on CSV and LIBSVM files.
#include <artmap.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <new>

#include "commands.h"
#include "errors.h"

namespace {

// One line on standard error; what it quotes from files and arguments is made printable.
int fail(const std::string& message, int status) {
    std::cerr << "artmap: " << cli::printable(message) << '\n';
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // ARTMAP_ROUTE=plain|avx2|avx512 forces the route of the library's passes, to compare them.
    if (const char* route = std::getenv("ARTMAP_ROUTE")) {
        try {
            artmap::setRoute(route);
        } catch (const MsgException& error) {
            return fail("ARTMAP_ROUTE: " + error.msg, cli::kExitUsage);
        }
    }
    CLI::App app("Train, test and evaluate ARTMAP classifiers on CSV and LIBSVM data.", "artmap");
    app.require_subcommand(1);
    // Set before the commands are added, which take it over.
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return cli::printable(error.what()) + "\nRun with --help for more information.\n";
    });
    app.set_version_flag("--version", std::string("artmap ") + ARTMAP_VERSION_STRING,
                         "Print the version of artmap and exit");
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
        return fail(std::string("unknown option (") + argv[1] + "); run 'artmap --help' for the commands",
                    cli::kExitUsage);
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
            return fail(std::string("unknown command (") + argv[1] + "); the commands are " + known,
                        cli::kExitUsage);
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : cli::kExitUsage;
    } catch (const cli::UsageError& error) {
        return fail(error.what(), cli::kExitUsage);
    } catch (const cli::DataError& error) {
        return fail(error.what(), cli::kExitBadData);
    } catch (const MsgException& error) {
        return fail(error.msg, cli::kExitBadData);
    } catch (const std::bad_alloc&) {
        return fail("out of memory", cli::kExitBadData);
    } catch (const std::exception& error) {
        return fail(error.what(), cli::kExitBadData);
    }
    return 0;
}
