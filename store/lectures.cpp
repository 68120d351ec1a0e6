// SPDX-License-Identifier: GPL-3.0-or-later
#include "lectures.h"

#include "regles.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace kesmar {

QString TexteValeur(const Valeur &v) {
    if (v.estReel()) return TexteNombre(v.versDouble());
    return v.versTexte();
}

std::optional<std::int64_t> EntierExact(const Valeur &v) {
    if (v.estEntier()) return v.versEntier();
    if (v.estReel()) {
        const double d = v.versDouble();
        if (d >= -9.2e18 && d <= 9.2e18 && d == std::trunc(d)) return static_cast<std::int64_t>(d);
        return std::nullopt;
    }
    if (v.estTexte()) {
        bool ok = false;
        const qlonglong n = v.versTexte().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

std::optional<int> IdExact(const Valeur &v) {
    const std::optional<std::int64_t> n = EntierExact(v);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*n);
}

// Un intervalle de textes ne retrouve les dates d'une année que si la colonne compare ses
// valeurs comme des textes : sans affinité numérique (une colonne déclarée DATE changerait
// « 2009 » en nombre) et avec une collation intégrée, qui garde les chiffres groupés.
bool DatesComparablesEnTexte(Base &base) {
    const char *type = nullptr, *collation = nullptr;
    if (sqlite3_table_column_metadata(base.handle(), "main", "Transactions", "DateTransaction", &type, &collation,
                                      nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    const QByteArray t = QByteArray(type ? type : "").toUpper();
    // Règles d'affinité de SQLite, dans leur ordre.
    const bool texteOuAucune = !t.contains("INT") && (t.contains("CHAR") || t.contains("CLOB") || t.contains("TEXT") ||
                                                      t.contains("BLOB") || t.isEmpty());
    const QByteArray c = QByteArray(collation ? collation : "BINARY").toUpper();
    return texteOuAucune && (c == "BINARY" || c == "NOCASE" || c == "RTRIM");
}

void FiltreAnnee::lier(Instruction &i) const {
    if (!intervalle) {
        i.bind(1, annee);
        return;
    }
    // « 2009 » <= date < « 200: » retient exactement les dates qui commencent par 2009.
    const QString debut = QStringLiteral("%1").arg(annee, 4, 10, QChar(u'0'));
    QString fin = debut;
    fin[3] = QChar(fin[3].unicode() + 1);
    i.bind(1, debut);
    i.bind(2, fin);
}

FiltreAnnee FiltreAnneeDe(Base &base, int annee, const QString &colonne) {
    // Hors de 0000 à 9999, l'année n'a pas quatre chiffres : Year() seul dit juste.
    const bool intervalle = annee >= 0 && annee <= 9999 && DatesComparablesEnTexte(base);
    return {intervalle ? QStringLiteral("%1 >= ?1 AND %1 < ?2").arg(colonne) : QStringLiteral("Year(%1) = ?1").arg(colonne),
            intervalle, annee};
}

}  // namespace kesmar
