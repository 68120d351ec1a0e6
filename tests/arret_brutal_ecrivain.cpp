// SPDX-License-Identifier: GPL-3.0-or-later
// Écrivain de l'essai d'arrêt brutal : ajoute des transactions sans fin par le module de
// données et écrit la clé de chacune sur la sortie standard, une fois l'ajout revenu
// (donc validé). Le test le tue avec SIGKILL et vérifie que tout ce qui a été annoncé est là.
#include "modBD.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char *argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage : arret_brutal_ecrivain FICHIER PREMIER_NUMERO\n");
        return 2;
    }
    kesmar::ModBD bd(QString::fromLocal8Bit(argv[1]));
    if (!bd.OuvrirBase()) {
        std::fprintf(stderr, "%s\n", bd.derniereErreur.toLocal8Bit().constData());
        return 1;
    }
    for (long long k = std::atoll(argv[2]);; ++k) {
        try {
            bd.AjouterTransaction(QStringLiteral("2024-01-01"), QStringLiteral("clé %1").arg(k),
                                  k % 2 ? kesmar::kDepot : kesmar::kRetrait, static_cast<double>(k), 1, 0);
        } catch (const kesmar::ErreurBD &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        // Une ligne entière par write() : sur un tube, elle arrive entière ou pas du tout.
        char ligne[64];
        const int n = std::snprintf(ligne, sizeof ligne, "%lld %lld\n",
                                    static_cast<long long>(bd.base().dernierId()), k);
        if (::write(STDOUT_FILENO, ligne, static_cast<size_t>(n)) != n) return 1;
    }
}
