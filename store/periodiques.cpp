// SPDX-License-Identifier: GPL-3.0-or-later
#include "periodiques.h"

#include "apprentissage.h"
#include "derives.h"
#include "ecritures.h"
#include "montants.h"
#include "regles.h"
#include "sqlite.h"
#include "tablesAnnexes.h"
#include "liensVirements.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace kesmar {

namespace {

// Works out the dates of recurring operations, keeps their rules in annex tables, and turns the
// occurrences the user accepts into transactions. A date is computed from the anchor and the
// occurrence number k, while NbPassees counts the occurrences already dealt with and so is the k
// of the next one. LireDues lists what is due as (id, k, date); those entries come back as choices
// to EnregistrerDues, which rereads each rule inside the write, checks that the choices still fit
// it, writes and advances NbPassees. Changes to the tables are made under an EcritureBD and
// validated last, so a Refus thrown midway leaves before valider.
constexpr int kAnneeMax = 9999;

// Les colonnes de la règle d'abord (celles du contrôle au démarrage), puis le reste.
const QString kColonnesRegle = QStringLiteral(
    "idPeriodique, TypeTransaction, MontantTransaction, UniteRythme, NbUnites, DateAncre, NbPassees, DateFin, NbFin");
// Columns are read by position: lireRegle takes 0 to 8 and lireLigne 9 to 11. Inserting or moving
// a name means renumbering those reads.
const QString kColonnes = kColonnesRegle + QStringLiteral(", idCompte, idCategorie, DetailsTransaction");

// Being noreturn, it lets callers use a value right after the test that refuses its absence, as
// ModifierPeriodique does with actuelle.
[[noreturn]] void refuser(const QString &phrase) { throw Refus(phrase); }

QString texteDate(const QDate &d) { return d.isValid() ? DateDuJour(d) : QString(); }

// Les octets d'un texte (ou d'un blob, que QString lirait de même) ; rien pour un nombre ou Null,
// qui ne peuvent égaler aucun des textes attendus.
std::string_view octetsTexte(const ChampBrut &c) {
    return c.sorte == ChampBrut::Sorte::Texte || c.sorte == ChampBrut::Sorte::Blob ? c.octets : std::string_view();
}

// Lue pour chaque opération à chaque démarrage : « AAAA-MM-JJ » lu dans les octets mêmes, sans
// QString ni QDate::fromString (des microsecondes par date) ; invalide si ce n'est pas une date.
QDate lireDate(const ChampBrut &c) { return JourValide(octetsTexte(c)).value_or(QDate()); }

// An unknown code leaves u as it was, so the caller must look at the result before using the unit.
bool lireUniteBrute(std::string_view code, Unite &u) {
    static constexpr std::pair<std::string_view, Unite> kCodes[] = {
        {"jour", Unite::Jour}, {"semaine", Unite::Semaine}, {"mois", Unite::Mois}, {"annee", Unite::Annee}};
    for (const auto &[texte, unite] : kCodes) {
        if (code == texte) {
            u = unite;
            return true;
        }
    }
    return false;
}

// Le type lu dans les octets : kDepot, kRetrait, ou nullptr pour autre chose.
const QString *lireType(std::string_view t) {
    static const QByteArray depot = kDepot.toUtf8(), retrait = kRetrait.toUtf8();
    if (t == std::string_view(depot.constData(), static_cast<std::size_t>(depot.size()))) return &kDepot;
    if (t == std::string_view(retrait.constData(), static_cast<std::size_t>(retrait.size()))) return &kRetrait;
    return nullptr;
}

// Les colonnes kColonnesRegle (0 à 8) dans p, sans rien allouer : tout ce qui fait les dates
// et la validité. Les textes de p ne sont pas touchés. Une ligne faite par d'autres moyens qui
// ne se lit pas est marquée invalide (jamais due).
// Renvoie le type lu (kDepot, kRetrait) ou nullptr.
const QString *lireRegle(Instruction &i, Periodique &p) {
    // Each field of p is overwritten for every row, except the unit when its code is unknown;
    // valide is then false. This is what lets LireDues reuse one Periodique for the whole table.
    p.id = i.entier(0);
    const QString *type = lireType(octetsTexte(i.champ(1)));
    p.montant = i.reel(2);
    const bool unite = lireUniteBrute(octetsTexte(i.champ(3)), p.rythme.unite);
    const std::int64_t n = i.entier(4);
    p.ancre = lireDate(i.champ(5));
    p.passees = i.entier(6);
    const ChampBrut fin = i.champ(7);
    // A Null end means no end date. Text that can't be read also gives an invalid QDate, which
    // would pass for "no end", so the validity test below looks at the field's kind again.
    p.dateFin = fin.sorte == ChampBrut::Sorte::Null ? QDate() : lireDate(fin);
    // Null becomes 0, meaning no limit on the number of occurrences.
    p.nbFin = i.estNull(8) ? 0 : i.entier(8);
    p.valide = unite && n >= 1 && n <= kRythmeMax && p.ancre.isValid() && p.passees >= 0 && p.nbFin >= 0 &&
               (fin.sorte == ChampBrut::Sorte::Null || p.dateFin.isValid()) && type && std::isfinite(p.montant);
    // Clamped before the cast so that a huge 64-bit value can't be truncated into a plausible
    // step. With NbUnites = 0 the step becomes 1, but valide was computed from the raw 0 and stays
    // false.
    p.rythme.n = static_cast<int>(std::clamp<std::int64_t>(n, 1, kRythmeMax));
    return type;
}

// Une ligne entière (kColonnes).
Periodique lireLigne(Instruction &i) {
    Periodique p;
    const QString *type = lireRegle(i, p);
    // When the type isn't one of the two known ones, the file's own text is kept in the rule,
    // which is already marked invalid.
    p.typeTransaction = type ? *type : i.texte(1);
    p.idCompte = static_cast<int>(i.entier(9));
    p.idCategorie = i.estNull(10) ? 0 : static_cast<int>(i.entier(10));
    p.details = i.texte(11);
    return p;
}

// Le compte d'arrivée d'une opération qui est un virement (0 sinon, ou sans table).
int compteVers(Base &base, std::int64_t id) {
    // Tested first because preparing a query on a missing table fails.
    if (!TableAnnexeLisible(base, TablePeriodiquesVirement())) return 0;
    Instruction i(base, QStringLiteral("SELECT idCompteVers FROM kesmar_periodiques_virement WHERE idPeriodique = ?"));
    i.bind(1, id);
    return i.step() ? static_cast<int>(i.entier(0)) : 0;
}

// Joins the rule with its destination account from the second table. It doesn't check that
// kesmar_periodiques can be read: callers do that first.
std::optional<Periodique> lireUne(Base &base, std::int64_t id) {
    Instruction i(base, QStringLiteral("SELECT %1 FROM kesmar_periodiques WHERE idPeriodique = ?").arg(kColonnes));
    i.bind(1, id);
    if (!i.step()) return std::nullopt;
    Periodique p = lireLigne(i);
    p.idCompteVers = compteVers(base, id);
    return p;
}

// Dans l'écriture de l'opération : son compte d'arrivée, écrit ou retiré.
void ecrireCompteVers(Base &base, std::int64_t id, int idCompteVers) {
    // 0 stands for "not a transfer": the row is removed, and if the table isn't readable there is
    // nothing to remove, so it isn't created for that.
    if (idCompteVers == 0) {
        if (!TableAnnexeLisible(base, TablePeriodiquesVirement())) return;
        Instruction del(base, QStringLiteral("DELETE FROM kesmar_periodiques_virement WHERE idPeriodique = ?"));
        del.bind(1, id);
        del.executer();
        return;
    }
    AssurerTableAnnexe(base, TablePeriodiquesVirement());
    Instruction i(base, QStringLiteral("INSERT OR REPLACE INTO kesmar_periodiques_virement (idPeriodique, idCompteVers) "
                                       "VALUES (?, ?)"));
    i.bind(1, id);
    i.bind(2, idCompteVers);
    i.executer();
}

// Ce que le fichier doit pouvoir relire ; les fenêtres vérifient avant, avec leurs phrases.
void verifierRegle(const Periodique &p) {
    // The first broken rule throws and the rest aren't examined. Both writers call this before
    // opening their write.
    if (p.typeTransaction != kDepot && p.typeTransaction != kRetrait)
        refuser(QStringLiteral("le type de transaction doit être « Dépôt » ou « Retrait »"));
    if (!std::isfinite(p.montant)) refuser(QStringLiteral("le montant n'est pas un nombre"));
    if (p.rythme.n < 1 || p.rythme.n > kRythmeMax)
        refuser(QStringLiteral("le rythme doit être un nombre entier de 1 à %1").arg(kRythmeMax));
    if (!p.ancre.isValid() || p.ancre.year() < 1 || p.ancre.year() > kAnneeMax)
        refuser(QStringLiteral("la première date n'est pas valide"));
    // Zero is accepted for both: nothing passed yet, and no limit on the count.
    if (p.passees < 0 || p.nbFin < 0) refuser(QStringLiteral("le nombre d'occurrences ne peut pas être négatif"));
    // An end equal to the first date is allowed and gives exactly one occurrence.
    if (p.dateFin.isValid() && p.dateFin < p.ancre)
        refuser(QStringLiteral("la date de fin est avant la première date"));
    if (p.idCompteVers != 0 && p.typeTransaction != kRetrait)
        refuser(QStringLiteral("un virement part d'un retrait : choisissez « Retrait » ou aucun compte d'arrivée"));
    if (p.idCompteVers != 0 && p.idCompteVers == p.idCompte)
        refuser(QStringLiteral("un virement va d'un compte à un autre : choisissez un autre compte d'arrivée"));
}

// The parameter order 1 to 11 is shared by the INSERT of AjouterPeriodique and the UPDATE of
// ModifierPeriodique, so both column lists must follow it; the UPDATE binds the id as 12. The
// in-memory markers (category 0, invalid end date, count 0) become Null, and the reading functions
// turn Null back into them.
void lierRegle(Instruction &i, const Periodique &p) {
    i.bind(1, p.idCompte);
    if (p.idCategorie == 0) i.bindNull(2);
    else i.bind(2, p.idCategorie);
    i.bind(3, p.typeTransaction);
    i.bind(4, p.montant);
    i.bind(5, p.details);
    i.bind(6, CodeUnite(p.rythme.unite));
    i.bind(7, p.rythme.n);
    i.bind(8, texteDate(p.ancre));
    i.bind(9, p.passees);
    if (p.dateFin.isValid()) i.bind(10, texteDate(p.dateFin));
    else i.bindNull(10);
    if (p.nbFin > 0) i.bind(11, p.nbFin);
    else i.bindNull(11);
}

// A table name can't be a bound parameter, so it is placed in the SQL text; callers pass literals
// only.
bool existe(Base &base, const char *table, std::int64_t id) {
    Instruction i(base, QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(QLatin1String(table)));
    i.bind(1, id);
    return i.step();
}

QString nomJour(int jour) { return jour == 1 ? QStringLiteral("1er") : QString::number(jour); }

}  // namespace

// ---------------------------------------------------------------- règles de dates

QDate DateOccurrence(const QDate &ancre, Rythme rythme, std::int64_t k) {
    // k counts from zero, so k = 0 gives the anchor itself. An invalid date is the answer for
    // unusable input and for anything past the year 9999.
    if (!ancre.isValid() || k < 0 || rythme.n < 1 || rythme.n > kRythmeMax) return {};
    // Bornes larges : au-delà, la date passerait de toute façon l'an 9999.
    if (k > 4'000'000) return {};
    // Done in 64 bits: with k capped above and n an int, neither this product nor the later ones
    // by 7 or 12 can overflow.
    const std::int64_t pas = k * rythme.n;
    switch (rythme.unite) {
    case Unite::Jour:
    case Unite::Semaine: {
        const std::int64_t jours = rythme.unite == Unite::Jour ? pas : 7 * pas;
        // Four million days is about 10,950 years, more than separates year 1 from year 9999, so
        // no useful date is lost.
        if (jours > 4'000'000) return {};
        const QDate d = ancre.addDays(jours);
        return d.isValid() && d.year() <= kAnneeMax ? d : QDate();
    }
    case Unite::Mois:
    case Unite::Annee: {
        const std::int64_t mois = rythme.unite == Unite::Mois ? pas : 12 * pas;
        if (mois > 12LL * kAnneeMax) return {};
        // Months are counted from year 0 with January as 0, so division gives the year and the
        // remainder the month. Anchor 31 January 2024, monthly, k = 1: 2024 × 12 + 0 + 1 = 24289,
        // hence year 2024, remainder 1, February, and the day becomes 29. With k = 2 the result is
        // 31 March: starting from the anchor each time keeps a short month from shifting the
        // following dates.
        const std::int64_t total = std::int64_t(ancre.year()) * 12 + (ancre.month() - 1) + mois;
        const int annee = static_cast<int>(total / 12);
        const int moisDeLAnnee = static_cast<int>(total % 12) + 1;
        // Checked before a QDate is built for the month length, since the bound on mois alone
        // still lets anchor plus months exceed the limit.
        if (annee > kAnneeMax) return {};
        // Le jour de l'ancre, ramené à la fin d'un mois trop court.
        const int jour = std::min(ancre.day(), QDate(annee, moisDeLAnnee, 1).daysInMonth());
        return QDate(annee, moisDeLAnnee, jour);
    }
    }
    return {};
}

// The day is named only for months and years, and only with a valid anchor. A step of 3 months
// anchored on the 1st reads "tous les 3 mois, le 1er". An anchor on the 31st is announced as such
// even though shorter months use their last day.
QString TexteRythme(Rythme r, const QDate &ancre) {
    static const char *const kMois[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                        "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
    const bool un = r.n == 1;
    switch (r.unite) {
    case Unite::Jour: return un ? QStringLiteral("tous les jours") : QStringLiteral("tous les %1 jours").arg(r.n);
    case Unite::Semaine:
        return un ? QStringLiteral("toutes les semaines") : QStringLiteral("toutes les %1 semaines").arg(r.n);
    case Unite::Mois: {
        const QString t = un ? QStringLiteral("tous les mois") : QStringLiteral("tous les %1 mois").arg(r.n);
        return ancre.isValid() ? t + QStringLiteral(", le ") + nomJour(ancre.day()) : t;
    }
    case Unite::Annee: {
        const QString t = un ? QStringLiteral("tous les ans") : QStringLiteral("tous les %1 ans").arg(r.n);
        return ancre.isValid() ? t + QStringLiteral(", le %1 %2").arg(nomJour(ancre.day()),
                                                                       QString::fromUtf8(kMois[ancre.month() - 1]))
                               : t;
    }
    }
    return {};
}

// These words are what UniteRythme holds in the file. lireUniteBrute has its own copy of them, so
// the two lists must change together or the stored rules become invalid on reading.
QString CodeUnite(Unite u) {
    switch (u) {
    case Unite::Jour: return QStringLiteral("jour");
    case Unite::Semaine: return QStringLiteral("semaine");
    case Unite::Mois: return QStringLiteral("mois");
    case Unite::Annee: return QStringLiteral("annee");
    }
    return {};
}

// Compares with CodeUnite's own output, so reading follows writing here. As with lireUniteBrute, u
// is untouched when false is returned.
bool LireUnite(const QString &code, Unite &u) {
    for (Unite v : {Unite::Jour, Unite::Semaine, Unite::Mois, Unite::Annee}) {
        if (code == CodeUnite(v)) {
            u = v;
            return true;
        }
    }
    return false;
}

// Adds the rule's limits to DateOccurrence. As k starts at zero, nbFin = 3 allows k = 0, 1 and 2;
// the end date itself is still included. An invalid result tells callers that the series stops
// there.
QDate Periodique::Occurrence(std::int64_t k) const {
    if (!valide || (nbFin > 0 && k >= nbFin)) return {};
    const QDate d = DateOccurrence(ancre, rythme, k);
    if (!d.isValid() || (dateFin.isValid() && d > dateFin)) return {};
    return d;
}

// Only the exact withdrawal type flips the sign; any other text counts as positive.
double Periodique::MontantSigne() const { return typeTransaction == kRetrait ? -montant : montant; }

QString TexteMontantSigne(const Periodique &p) { return TexteMontant(p.MontantSigne(), true); }

// Chooses between continuing the old series and starting a new one. restantes counts occurrences
// still to come, with 0 for no limit, whereas nbFin counts from the anchor.
Periodique AppliquerModification(const Periodique &ancienne, Rythme rythme, const QDate &prochaine,
                                 std::int64_t restantes, const QDate &dateFin) {
    Periodique p = ancienne;
    p.rythme = rythme;
    p.dateFin = dateFin;
    // La date de la prochaine occurrence selon la règle, fin mise à part : une opération terminée
    // qu'on relance (nouvelle fin) garde aussi son ancre.
    const QDate suite = ProchaineSansFin(ancienne);
    // With 5 passed and 3 remaining, nbFin becomes 8 and the occurrences left are k = 5, 6 and 7.
    // Storing 3 directly would end the series at once.
    if (ancienne.valide && rythme == ancienne.rythme && prochaine == suite && prochaine.isValid()) {
        // La suite continue : le jour de l'ancre (un 31) est gardé.
        p.nbFin = restantes > 0 ? ancienne.passees + restantes : 0;
    } else {
        // The chosen date becomes occurrence 0, so the passed count must restart with it; keeping
        // the old count would skip that many dates of the new series.
        p.ancre = prochaine;
        p.passees = 0;
        p.nbFin = restantes;
    }
    // Also revives a rule that was unreadable in the file, since its rhythm and dates have just
    // been replaced. The values themselves are checked by verifierRegle at writing time.
    p.valide = true;
    return p;
}

namespace {

// Starts at the first occurrence not dealt with. Dates grow with k, so the first one beyond
// jusqua, or invalid, ends the search; a date equal to jusqua is due. Occurrences beyond
// maxParOperation aren't lost: NbPassees hasn't moved past them, so a later call finds them.
void ajouterDues(const Periodique &p, const QDate &jusqua, int maxParOperation, std::vector<Due> &dues) {
    for (std::int64_t k = p.passees; k < p.passees + maxParOperation; ++k) {
        const QDate d = p.Occurrence(k);
        if (!d.isValid() || d > jusqua) break;
        dues.push_back({p.id, k, d});
    }
}

}  // namespace

// The result is grouped by operation in the order received, not sorted by date across operations.
std::vector<Due> CalculerDues(const std::vector<Periodique> &periodiques, const QDate &jusqua, int maxParOperation) {
    std::vector<Due> dues;
    for (const Periodique &p : periodiques) ajouterDues(p, jusqua, maxParOperation, dues);
    return dues;
}

// ---------------------------------------------------------------- la table

const TableAnnexe &TablePeriodiques() { return TableAnnexeNommee(QStringLiteral("kesmar_periodiques")); }
const TableAnnexe &TablePeriodiquesVirement() {
    return TableAnnexeNommee(QStringLiteral("kesmar_periodiques_virement"));
}

std::vector<Periodique> LirePeriodiques(Base &base) {
    std::vector<Periodique> liste;
    if (!TableAnnexeLisible(base, TablePeriodiques())) return liste;
    Instruction i(base, QStringLiteral("SELECT %1 FROM kesmar_periodiques ORDER BY idPeriodique").arg(kColonnes));
    while (i.step()) liste.push_back(lireLigne(i));
    // Destinations are loaded in one query and matched through a map, rather than with one query
    // per operation as lireUne does.
    if (TableAnnexeLisible(base, TablePeriodiquesVirement())) {
        std::map<std::int64_t, int> vers;
        Instruction v(base, QStringLiteral("SELECT idPeriodique, idCompteVers FROM kesmar_periodiques_virement"));
        while (v.step()) vers[v.entier(0)] = static_cast<int>(v.entier(1));
        for (Periodique &p : liste)
            if (const auto it = vers.find(p.id); it != vers.end()) p.idCompteVers = it->second;
    }
    // Par prochaine date ; les terminées (date invalide) à la fin, dans l'ordre de leur id.
    std::stable_sort(liste.begin(), liste.end(), [](const Periodique &a, const Periodique &b) {
        // Two finished operations must compare as equal for the ordering to be consistent; the
        // stable sort then keeps the id order of the SELECT, as it does for equal dates.
        const QDate da = a.Prochaine(), db = b.Prochaine();
        if (da.isValid() != db.isValid()) return da.isValid();
        return da.isValid() && da < db;
    });
    return liste;
}

std::vector<Due> LireDues(Base &base, const QDate &jusqua) {
    std::vector<Due> dues;
    if (!TableAnnexeLisible(base, TablePeriodiques())) return dues;
    // Fait à chaque démarrage : seules les colonnes des dates, lues sans copie, dans une même
    // règle réutilisée (ses textes restent vides) : rien n'est alloué par opération.
    static const QString sql = QStringLiteral("SELECT %1 FROM kesmar_periodiques ORDER BY idPeriodique").arg(kColonnesRegle);
    Instruction i(base, sql);
    Periodique p;
    while (i.step()) {
        // An unreadable rule needs no special test: Occurrence returns an invalid date for it and
        // nothing is added.
        lireRegle(i, p);
        ajouterDues(p, jusqua, kDuesMaxParOperation, dues);
    }
    return dues;
}

std::int64_t AjouterPeriodique(Base &base, const Periodique &p) {
    verifierRegle(p);
    EcritureBD tr(base);
    AssurerTableAnnexe(base, TablePeriodiques());
    Instruction i(base, QStringLiteral("INSERT INTO kesmar_periodiques (idCompte, idCategorie, TypeTransaction, "
                                       "MontantTransaction, DetailsTransaction, UniteRythme, NbUnites, DateAncre, "
                                       "NbPassees, DateFin, NbFin) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    lierRegle(i, p);
    i.executer();
    // Read before ecrireCompteVers, whose own INSERT could change the connection's last inserted
    // id.
    const std::int64_t id = base.dernierId();
    ecrireCompteVers(base, id, p.idCompteVers);
    tr.valider();
    return id;
}

// passeesLues is the passed count the caller saw when it loaded the rule; it serves to detect a
// write made since.
void ModifierPeriodique(Base &base, const Periodique &p, std::int64_t passeesLues) {
    verifierRegle(p);
    EcritureBD tr(base);
    const bool lisible = TableAnnexeLisible(base, TablePeriodiques());
    // Reread inside the write, so the count compared below can't be an old one.
    const std::optional<Periodique> actuelle = lisible ? lireUne(base, p.id) : std::nullopt;
    if (!actuelle) refuser(QStringLiteral("cette opération périodique n'existe plus dans le fichier"));
    // If the rule was opened at 4 and two occurrences were recorded since, the file holds 6.
    // Writing 4 back would make those two due again and duplicate their transactions.
    if (actuelle->passees != passeesLues)
        refuser(QStringLiteral("des occurrences de cette opération ont été enregistrées entre-temps ; "
                               "rouvrez-la pour la modifier"));
    Instruction i(base, QStringLiteral("UPDATE kesmar_periodiques SET idCompte = ?, idCategorie = ?, "
                                       "TypeTransaction = ?, MontantTransaction = ?, DetailsTransaction = ?, "
                                       "UniteRythme = ?, NbUnites = ?, DateAncre = ?, NbPassees = ?, DateFin = ?, "
                                       "NbFin = ? WHERE idPeriodique = ?"));
    lierRegle(i, p);
    i.bind(12, p.id);
    i.executer();
    // Called even without a destination: 0 removes the row left by a rule that used to be a
    // transfer.
    ecrireCompteVers(base, p.id, p.idCompteVers);
    tr.valider();
}

// An id that no longer exists deletes nothing and raises no error. The destination row goes with
// the rule, while transactions already recorded are left alone.
void SupprimerPeriodique(Base &base, std::int64_t id) {
    EcritureBD tr(base);
    if (TableAnnexeLisible(base, TablePeriodiques())) {
        Instruction i(base, QStringLiteral("DELETE FROM kesmar_periodiques WHERE idPeriodique = ?"));
        i.bind(1, id);
        i.executer();
        ecrireCompteVers(base, id, 0);
    }
    tr.valider();
}

// Every choice ends in one counter: written, skipped, already passed or set aside; a transfer
// counts as one written although it adds two transactions. Problems with a rule set aside that
// operation alone, but a missing account throws and abandons the whole batch.
BilanDues EnregistrerDues(Base &base, const std::vector<Choix> &choix) {
    BilanDues bilan;
    if (choix.empty()) return bilan;
    EcritureBD tr(base);
    TenueApprentissage tenue(base);
    if (!TableAnnexeLisible(base, TablePeriodiques())) {
        bilan.ecartees = static_cast<int>(choix.size());
        tr.valider();
        return bilan;
    }
    // Par opération, dans l'ordre des occurrences.
    std::map<std::int64_t, std::vector<const Choix *>> parOperation;
    // The map holds pointers into choix, which must stay unchanged for the duration of the call.
    for (const Choix &c : choix) parOperation[c.due.id].push_back(&c);

    AjoutTransaction inserer(base);
    Instruction avancer(base, QStringLiteral("UPDATE kesmar_periodiques SET NbPassees = ? WHERE idPeriodique = ?"));
    for (auto &[id, liste] : parOperation) {
        std::sort(liste.begin(), liste.end(), [](const Choix *a, const Choix *b) { return a->due.k < b->due.k; });
        // Relue dans l'écriture : ce qu'une autre écriture a fait entre la boîte et le clic compte.
        const std::optional<Periodique> p = lireUne(base, id);
        // Deleted or unreadable since the list was shown: all its choices are set aside and the
        // other operations go on.
        if (!p || !p->valide) {
            bilan.ecartees += static_cast<int>(liste.size());
            continue;
        }
        std::vector<const Choix *> aFaire;
        int deja = 0;
        for (const Choix *c : liste) {
            // Below the current count means another write has dealt with it already; recording it
            // again would create a duplicate.
            if (c->due.k < p->passees) ++deja;
            else aFaire.push_back(c);
        }
        // Les occurrences à faire doivent suivre exactement la règle actuelle, sans trou.
        bool conforme = true;
        // With 4 passed, the choices must be k = 4, 5, 6 and so on. Choices 4 and 6 fail, because
        // advancing to 7 would silently lose 5; a repeated 4 fails too. Comparing the dates
        // catches a rule whose rhythm or anchor changed while its numbering still matches.
        for (std::size_t j = 0; j < aFaire.size() && conforme; ++j)
            conforme = aFaire[j]->due.k == p->passees + static_cast<std::int64_t>(j) &&
                       p->Occurrence(aFaire[j]->due.k) == aFaire[j]->due.date;
        if (!conforme) {
            bilan.ecartees += static_cast<int>(liste.size());
            continue;
        }
        bilan.dejaPassees += deja;
        // Everything had already passed, so the count stays put; aFaire.back() further down also
        // needs a non-empty list.
        if (aFaire.empty()) continue;

        // Accounts are checked only when something will be written, so occurrences can still be
        // skipped after their account has disappeared.
        const bool aEcrire = std::any_of(aFaire.begin(), aFaire.end(), [](const Choix *c) { return c->cochee; });
        // Un retrait vers un autre compte : chaque occurrence écrit aussi le dépôt, et leur lien.
        const bool virement = p->idCompteVers != 0 && p->typeTransaction == kRetrait;
        // A local copy: clearing a missing category affects these transactions, not the stored
        // rule.
        int idCategorie = p->idCategorie;
        if (aEcrire) {
            if (!existe(base, "Compte", p->idCompte))
                refuser(QStringLiteral("le compte de l'opération périodique « %1 » n'existe plus (id %2) ; "
                                       "choisissez-en un autre dans « Opérations périodiques… »")
                            .arg(p->details.isEmpty() ? QStringLiteral("sans détails") : p->details)
                            .arg(p->idCompte));
            // Une catégorie disparue n'empêche rien : la transaction est écrite sans catégorie.
            if (idCategorie != 0 && !existe(base, "Categorie", idCategorie)) idCategorie = 0;
            // verifierRegle refuses equal accounts, but a row made by other means may hold them,
            // hence the second test.
            if (virement && (!existe(base, "Compte", p->idCompteVers) || p->idCompteVers == p->idCompte))
                refuser(QStringLiteral("le compte d'arrivée du virement périodique « %1 » n'existe plus ou est celui "
                                       "du retrait (id %2) ; choisissez-en un autre dans « Opérations périodiques… »")
                            .arg(p->details.isEmpty() ? QStringLiteral("sans détails") : p->details)
                            .arg(p->idCompteVers));
            // Must come before the link INSERT is prepared, since SQLite can't prepare a statement
            // on a table that doesn't exist.
            if (virement) AssurerTableAnnexe(base, TableVirements());
        }
        for (const Choix *c : aFaire) {
            // Unticked means skipped for good: nothing is written, yet the count below moves past
            // it and it won't be offered again.
            if (!c->cochee) {
                ++bilan.sautees;
                continue;
            }
            const Valeur categorie = idCategorie == 0 ? Valeur() : Valeur(std::int64_t(idCategorie));
            const std::int64_t retrait = inserer.ajouter({texteDate(c->due.date), p->details, p->typeTransaction,
                                                          p->montant, std::int64_t(p->idCompte), categorie});
            if (virement) {
                // The second half of the transfer has the same date, details, amount and category
                // as the withdrawal; only the type and account differ. Both returned keys are
                // needed for the link.
                const std::int64_t depot = inserer.ajouter(
                    {texteDate(c->due.date), p->details, kDepot, p->montant, std::int64_t(p->idCompteVers), categorie});
                Instruction lien(base, QStringLiteral("INSERT INTO kesmar_virements (IndexRetrait, IndexDepot) VALUES (?, ?)"));
                lien.bind(1, retrait);
                lien.bind(2, depot);
                lien.executer();
            }
            ++bilan.ecrites;
        }
        // The choices are consecutive, so the last k plus one is the new count: after 4, 5 and 6
        // it is 7, whether or not they were ticked. It is validated together with the
        // transactions, so neither can be kept without the other.
        avancer.bind(1, aFaire.back()->due.k + 1);
        avancer.bind(2, id);
        avancer.executer();
        // The statement is reused for the next operation, and SQLite refuses new bindings on one
        // that has been stepped but not reset.
        avancer.reinitialiser();
    }
    // Concluded after the last insertion and before valider, so that it still runs inside this
    // write.
    tenue.conclure();
    tr.valider();
    return bilan;
}

}  // namespace kesmar
