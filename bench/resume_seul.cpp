// SPDX-License-Identifier: GPL-3.0-or-later
// kesmar-resume-seul FICHIER : une actualisation du panneau (LireTotaux du compte mesuré),
// en millisecondes, médiane de quelques-unes après une première qui réchauffe. Lancé par
// kesmar-chrono-demarrage dans chaque tour, à côté des démarrages, pour que l'écart d'un
// démarrage et le résumé auquel on le compare subissent la même charge de la machine.
#include "donnees.h"
#include "modBD.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage : kesmar-resume-seul FICHIER\n");
        return 2;
    }
    kesmar::ModBD bd(QString::fromLocal8Bit(argv[1]));
    if (!bd.OuvrirBase()) {
        std::fprintf(stderr, "kesmar-resume-seul : %s\n", qPrintable(bd.derniereErreur));
        return 1;
    }
    try {
        bd.LireTotaux(kesmar::mesures::kCompteMesure);
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            const auto debut = std::chrono::steady_clock::now();
            bd.LireTotaux(kesmar::mesures::kCompteMesure);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - debut).count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%.3f\n", ms[ms.size() / 2]);
    } catch (const kesmar::ErreurBD &e) {
        std::fprintf(stderr, "kesmar-resume-seul : %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
