// A small host program: builds a network, configures it by name, trains three
// samples and prints the answers of its queries and of one test.
#include <artmap.h>

#include <iostream>

int main() {
    try {
        artmap net(2, 2);  // two features, two classes
        net.setParam("Model", "ic");
        net.setParam("RhoBar", "0.8");
        net.setParam("Alpha", "0.001");

        const float samples[3][2] = {{0.1f, 0.2f}, {0.15f, 0.25f}, {0.9f, 0.8f}};
        const int classes[3] = {0, 0, 1};
        for (int s = 0; s < 3; ++s) net.train(samples[s], classes[s]);

        std::cout << "model = " << net.getNetworkType() << " (ic)\n"
                  << "rhoBar = " << net.getRhoBar() << "\n"
                  << "alpha = " << net.getAlpha() << "\n"
                  << "f2Nodes = " << net.getInt("f2Nodes") << "\n"
                  << "memory = " << net.getInt("memory") << " bytes\n";

        const float probe[2] = {0.12f, 0.22f};
        net.test(probe);
        std::cout << "test(0.12, 0.22): class " << net.getMaxOutputIndex() << ", outputs "
                  << net.getOutput(0) << " " << net.getOutput(1) << "\n";

        net.setParam("RhoBar", "1.5");  // out of range: refused with a message
    } catch (const MsgException& e) {
        std::cout << "refused: " << e.msg << "\n";
    }
    return 0;
}
