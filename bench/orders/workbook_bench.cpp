// The order workbook of N lines built in memory: the median of a few runs in seconds, and the
// bytes written to a file for the comparison with another writer. Usage:
// bench-order-workbook N OUT.xls [--runs R]
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "order_workbook.h"

using namespace zentra::orders;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: bench-order-workbook N OUT.xls [--runs R]\n";
        return 2;
    }
    const int n = std::stoi(argv[1]);
    const int runs = argc >= 5 ? std::stoi(argv[4]) : 5;
    OrderData order;
    order.header.number = "42";
    order.header.title = "Заказ на поставку продукции";
    order.header.note = "Примечание";
    order.header.created = zentra::text::Date::fromYmd(2026, 12, 13);
    for (int i = 0; i < n; ++i) {
        OrderLine l;
        l.number = "ZT-" + std::to_string(100000 + i);
        l.name = "Товар номер " + std::to_string(i);
        l.dirName = "Группа " + std::to_string(i % 50);
        l.price = 100 + i % 997 * 0.37;
        l.quantity = 1 + i % 9;
        l.amount = l.price * l.quantity;
        l.codeAttribute = i % 3 ? "X" + std::to_string(i) : "";
        order.header.quantity += l.quantity;
        order.header.amount += l.amount;
        order.lines.push_back(std::move(l));
    }
    ClientContact sender{"ООО Ромашка", "+7 495 1234567", "Москва", "a@b.ru", "Иванов"};
    std::vector<double> times;
    std::string bytes;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        bytes = orderWorkbookBytes(order, sender);
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    std::ofstream(argv[2], std::ios::binary) << bytes;
    std::cout << times[times.size() / 2] << " " << bytes.size() << "\n";
    return 0;
}
