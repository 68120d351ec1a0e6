// SPDX-License-Identifier: GPL-3.0-or-later
#include "montants.h"

#include "regles.h"

#include <sqlite3.h>

#include <string_view>
#include <tuple>

namespace kesmar {

namespace {

const QChar kEspaceFine = QChar(0x202F);
const QString kDollar = QStringLiteral("\u00a0$");

QString groupe(std::uint64_t entier) {
    QString chiffres = QString::number(entier);
    for (qsizetype i = chiffres.size() - 3; i > 0; i -= 3) chiffres.insert(i, kEspaceFine);
    return chiffres;
}

}  // namespace

QString TexteMontant(std::int64_t dixMilliemes, bool signePlus) {
    const bool negatif = dixMilliemes < 0;
    // En non signé : la valeur la plus négative n'a pas d'opposé signé.
    const std::uint64_t absolu =
        negatif ? (0 - static_cast<std::uint64_t>(dixMilliemes)) : static_cast<std::uint64_t>(dixMilliemes);
    // Les centimes, arrondis comme le sont les dix-millièmes : à égalité vers le pair.
    std::uint64_t centimes = absolu / 100;
    const std::uint64_t reste = absolu % 100;
    if (reste > 50 || (reste == 50 && centimes % 2 == 1)) ++centimes;
    // « -0,00 $ » ne se dit pas : un reste arrondi à zéro n'a pas de signe.
    const QString signe = centimes == 0 ? QString()
                          : negatif   ? QStringLiteral("-")
                          : signePlus ? QStringLiteral("+")
                                      : QString();
    return signe + groupe(centimes / 100) + u',' + QStringLiteral("%1").arg(centimes % 100, 2, 10, QChar(u'0')) +
           kDollar;
}

QString TexteMontant(double montant, bool signePlus) {
    const Monnaie m = VersMonnaie(montant);
    if (!m.valide) return (signePlus && montant > 0 ? QStringLiteral("+") : QString()) + TexteNombre(montant) + kDollar;
    return TexteMontant(m.dixMilliemes, signePlus);
}

std::optional<std::int64_t> MontantSigneBrut(const ChampBrut &type, const ChampBrut &montant) {
    if (type.sorte != ChampBrut::Sorte::Texte) return std::nullopt;
    double valeur = 0;
    if (montant.sorte == ChampBrut::Sorte::Reel) valeur = montant.reel;
    else if (montant.sorte == ChampBrut::Sorte::Entier) valeur = static_cast<double>(montant.entier);
    else return std::nullopt;
    // Comparé sur place, sans copie : la règle passe sur chaque ligne d'une somme.
    static const QByteArray depot = kDepot.toUtf8(), retrait = kRetrait.toUtf8();
    const int signe = type.octets == std::string_view(depot.constData(), static_cast<std::size_t>(depot.size()))     ? 1
                      : type.octets == std::string_view(retrait.constData(), static_cast<std::size_t>(retrait.size())) ? -1
                                                                                                                        : 0;
    if (signe == 0) return std::nullopt;
    const Monnaie m = VersMonnaie(valeur);
    if (!m.valide || m.dixMilliemes == INT64_MIN) return std::nullopt;
    return signe * m.dixMilliemes;
}

std::optional<std::int64_t> MontantSigneSql(sqlite3_value *type, sqlite3_value *montant) {
    return MontantSigneBrut(ChampDeValeur(type), ChampDeValeur(montant));
}

namespace {

// DixMilliemes(montant) : le montant en dix-millièmes (entier, arrondi à égalité vers le pair,
// comme « Total restant ») ; Null pour un Null, un texte ou une valeur hors plage. Les sommes des
// ajouts se font sur ces entiers (SUM lève une erreur au dépassement plutôt qu'un faux total).
void fonctionDixMilliemes(sqlite3_context *ctx, int, sqlite3_value **argv) {
    const int t = sqlite3_value_type(argv[0]);
    if (t != SQLITE_INTEGER && t != SQLITE_FLOAT) {
        sqlite3_result_null(ctx);
        return;
    }
    const Monnaie m = VersMonnaie(sqlite3_value_double(argv[0]));
    if (!m.valide) sqlite3_result_null(ctx);
    else sqlite3_result_int64(ctx, m.dixMilliemes);
}

// MontantSigne(type, montant) : voir MontantSigneBrut.
void fonctionMontantSigne(sqlite3_context *ctx, int, sqlite3_value **argv) {
    const std::optional<std::int64_t> m = MontantSigneSql(argv[0], argv[1]);
    if (m) sqlite3_result_int64(ctx, *m);
    else sqlite3_result_null(ctx);
}

}  // namespace

void EnregistrerFonctionsMontants(sqlite3 *db) {
    const int utf8 = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    using Fonction = void (*)(sqlite3_context *, int, sqlite3_value **);
    for (const auto &[nom, n, f] : {std::tuple<const char *, int, Fonction>{"DixMilliemes", 1, fonctionDixMilliemes},
                                    std::tuple<const char *, int, Fonction>{"MontantSigne", 2, fonctionMontantSigne}}) {
        const int rc = sqlite3_create_function(db, nom, n, utf8, nullptr, f, nullptr, nullptr);
        if (rc != SQLITE_OK) throw ErreurBD(rc, QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

}  // namespace kesmar
