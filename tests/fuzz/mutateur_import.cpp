// SPDX-License-Identifier: GPL-3.0-or-later
// Mutateur de libFuzzer pour l'import : les mutations ordinaires changent la taille du fichier
// (refusé aussitôt : « incomplet ») ou tombent dans les pages de données. Celles-ci gardent les
// pages à leur place et visent souvent l'en-tête, la définition du catalogue et les cartes des
// pages, pour que libmdb aille jusque-là.
#include "mutations.h"

#include <algorithm>
#include <cstring>
#include <random>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t *donnees, std::size_t taille, std::size_t max);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t *d, std::size_t n, std::size_t max, unsigned int graine) {
    std::mt19937 hasard(graine);
    const std::size_t page = n > 0x14 && d[0x14] == 0 ? 2048 : 4096;
    if (n < 3 * page || hasard() % 8 == 0) return LLVMFuzzerMutate(d, n, max);
    if (hasard() % 2 == 0) {
        // Les mutations de libFuzzer, mais dans une seule page et sans en changer la taille.
        const std::size_t pages = n / page;
        const std::size_t p = hasard() % 3 == 0 ? 1 + hasard() % 3 : hasard() % pages;
        const std::size_t debut = p * page + (hasard() % 2 ? 0 : hasard() % page);
        const std::size_t longueur = std::min<std::size_t>(n - debut, 1 + hasard() % 256);
        LLVMFuzzerMutate(d + debut, longueur, longueur);
        return n;
    }
    // Celles du fuzzing par mutations (octets, mots, pages écrasées, fin coupée).
    const QByteArray abime =
        kesmar::fuzz::Muter(QByteArray(reinterpret_cast<const char *>(d), static_cast<qsizetype>(n)), graine);
    const std::size_t m = std::min(static_cast<std::size_t>(abime.size()), max);
    std::memcpy(d, abime.constData(), m);
    return m;
}
