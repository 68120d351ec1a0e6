// SPDX-License-Identifier: GPL-3.0-or-later
#include "reglesCategories.h"

#include "regles.h"
#include "tablesAnnexes.h"

#include <sqlite3.h>

namespace kesmar {

namespace {

// Keeps category rules as ranked rows and applies them to transactions: the first rule in rank
// order that fits decides. Adding, changing, deleting and moving a rule each run in one
// transaction, validated as the last database step. LireReglesCategories loads the rules in order,
// ReglesCompilees folds their texts or compiles their motifs once, and premiere tests one
// transaction against them. AffectationsDesRegles only lists the categories to give, without
// writing them, and CompterApplicationRegles keeps just its counts.
const TableAnnexe &tableRegles() { return TableAnnexeNommee(QStringLiteral("kesmar_regles_categories")); }

QString texteGenre(GenreRegle g) { return g == GenreRegle::Motif ? QStringLiteral("motif") : QStringLiteral("contient"); }

void lierOptionnel(Instruction &i, int index, const std::optional<std::int64_t> &v) {
    if (v) i.bind(index, *v);
    else i.bindNull(index);
}

std::optional<std::int64_t> optionnel(const Instruction &i, int colonne) {
    if (i.estNull(colonne)) return std::nullopt;
    return i.entier(colonne);
}

// Validation and matching both compile here, so a motif is checked with the very options it will
// run with.
QRegularExpression compiler(const QString &motif) {
    return QRegularExpression(motif, QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::UseUnicodePropertiesOption);
}

// Le montant d'une ligne lue, en dix-millièmes ; vide s'il n'est pas un nombre.
std::optional<std::int64_t> montantLu(const Instruction &i, int colonne) {
    // Goes by the stored kind, without converting: an amount stored as text counts as absent, so
    // that row can fit only rules without bounds.
    const ChampBrut c = i.champ(colonne);
    double v = 0;
    if (c.sorte == ChampBrut::Sorte::Reel) v = c.reel;
    else if (c.sorte == ChampBrut::Sorte::Entier) v = static_cast<double>(c.entier);
    else return std::nullopt;
    const Monnaie m = VersMonnaie(v);
    if (!m.valide) return std::nullopt;
    return m.dixMilliemes;
}

}  // namespace

std::vector<AffectationRegle> AffectationsDesRegles(Base &base, const ReglesCompilees &regles, ApplicationRegles &compte) {
    std::vector<AffectationRegle> liste;
    // The counters are reset before the early return, so an empty set of rules gives zeros and not
    // the counts of an earlier call. Each position in parRegle is the position of the rule in
    // regles.regles().
    compte.parRegle.assign(regles.regles().size(), 0);
    compte.total = 0;
    if (regles.vide()) return liste;
    Instruction i(base, QStringLiteral("SELECT IndexTransaction, DetailsTransaction, TypeTransaction, MontantTransaction "
                                       "FROM Transactions WHERE idCategorie IS NULL OR idCategorie = 0"));
    while (i.step()) {
        if (i.champ(0).sorte != ChampBrut::Sorte::Entier) continue;
        const int r = regles.premiere(i.colonne(1).versTexte(), i.colonne(2).versTexte(), montantLu(i, 3));
        if (r < 0) continue;
        // The dereference holds because premiere passes over rules that have no category.
        liste.push_back({i.entier(0), *regles.regles()[static_cast<std::size_t>(r)].idCategorie});
        ++compte.parRegle[static_cast<std::size_t>(r)];
        ++compte.total;
    }
    return liste;
}

namespace {

// Les rangs 1…n dans l'ordre présent (après un ajout, une suppression ou un échange).
void renumeroter(Base &base) {
    // All ids are read before the first update: changing Rang, the sort key, while the SELECT is
    // still walking the table could disturb its order. Ranks 1, 3, 4 become 1, 2, 3, and equal
    // ranks are settled by idRegle.
    std::vector<std::int64_t> ids;
    {
        Instruction i(base, QStringLiteral("SELECT idRegle FROM kesmar_regles_categories ORDER BY Rang, idRegle"));
        while (i.step()) ids.push_back(i.entier(0));
    }
    Instruction maj(base, QStringLiteral("UPDATE kesmar_regles_categories SET Rang = ? WHERE idRegle = ?"));
    for (std::size_t k = 0; k < ids.size(); ++k) {
        maj.reinitialiser();
        maj.bind(1, static_cast<std::int64_t>(k + 1));
        maj.bind(2, ids[k]);
        maj.executer();
    }
}

void exigerRegle(Base &base, std::int64_t id) {
    Instruction i(base, QStringLiteral("SELECT 1 FROM kesmar_regles_categories WHERE idRegle = ?"));
    i.bind(1, id);
    if (!i.step()) throw Refus(QStringLiteral("Aucune règle de catégorie n'a l'id %1.").arg(id));
}

}  // namespace

QString PlierTexte(const QString &texte) {
    // Form KD splits « É » into a letter and a combining accent, which the loop then drops; «
    // Épicerie » ends as « epicerie ». Rule texts and transaction details must both pass through
    // here to be comparable.
    const QString decompose = texte.normalized(QString::NormalizationForm_KD);
    QString plie;
    plie.reserve(decompose.size());
    for (QChar c : decompose)
        if (c.category() != QChar::Mark_NonSpacing) plie += c;
    return plie.toCaseFolded();
}

std::vector<RegleCategorie> LireReglesCategories(Base &base) {
    std::vector<RegleCategorie> regles;
    // When the table is not readable the answer is an empty list; reading does not create it.
    if (!TableAnnexeLisible(base, tableRegles())) return regles;
    Instruction i(base, QStringLiteral("SELECT idRegle, Genre, Texte, TypeTransaction, MontantMin, MontantMax, idCategorie "
                                       "FROM kesmar_regles_categories ORDER BY Rang, idRegle"));
    while (i.step()) {
        RegleCategorie r;
        r.id = i.entier(0);
        // Any genre other than « motif » is read as « contient ».
        r.genre = i.texte(1) == QLatin1String("motif") ? GenreRegle::Motif : GenreRegle::Contient;
        r.texte = i.texte(2);
        r.type = i.estNull(3) ? QString() : i.texte(3);
        r.montantMin = optionnel(i, 4);
        r.montantMax = optionnel(i, 5);
        r.idCategorie = optionnel(i, 6);
        regles.push_back(std::move(r));
    }
    return regles;
}

void ValiderRegleCategorie(Base &base, const RegleCategorie &r) {
    if (r.texte.trimmed().isEmpty())
        throw Refus(r.genre == GenreRegle::Motif ? QStringLiteral("Le motif ne peut pas être vide.")
                                                      : QStringLiteral("Le texte cherché ne peut pas être vide."));
    if (r.genre == GenreRegle::Motif) {
        // Compiled only to be checked; the offset reported below is shifted to count from 1.
        const QRegularExpression e = compiler(r.texte);
        if (!e.isValid())
            throw Refus(QStringLiteral("Le motif « %1 » n'est pas une expression régulière valide (erreur à "
                                            "la position %2).")
                                 .arg(r.texte)
                                 .arg(e.patternErrorOffset() + 1));
    }
    if (!r.type.isEmpty() && r.type != kDepot && r.type != kRetrait)
        throw Refus(QStringLiteral("Le type doit être « Dépôt » ou « Retrait »."));
    if ((r.montantMin && *r.montantMin < 0) || (r.montantMax && *r.montantMax < 0))
        throw Refus(QStringLiteral("Les bornes du montant ne peuvent pas être négatives."));
    // Equal bounds are allowed and fit a single amount, since premiere treats both as inclusive.
    if (r.montantMin && r.montantMax && *r.montantMin > *r.montantMax)
        throw Refus(QStringLiteral("Le montant minimum dépasse le montant maximum."));
    if (!r.idCategorie) throw Refus(QStringLiteral("Choisissez la catégorie que donne la règle."));
    // The category must exist when the rule is saved; premiere copes with a rule that has lost its
    // category since.
    Instruction c(base, QStringLiteral("SELECT 1 FROM Categorie WHERE id = ?"));
    c.bind(1, *r.idCategorie);
    if (!c.step()) throw Refus(QStringLiteral("Aucune catégorie n'a l'id %1.").arg(*r.idCategorie));
}

std::int64_t AjouterRegleCategorie(Base &base, const RegleCategorie &r) {
    TransactionBD tr(base);
    ValiderRegleCategorie(base, r);
    // Comes after validation, so a refused rule does not get as far as creating the table.
    AssurerTableAnnexe(base, tableRegles());
    // The new rule takes the highest rank plus one, so it is tried after all the others; COALESCE
    // gives the first rule rank 1.
    Instruction i(base, QStringLiteral("INSERT INTO kesmar_regles_categories (Rang, Genre, Texte, TypeTransaction, "
                                       "MontantMin, MontantMax, idCategorie) VALUES "
                                       "((SELECT COALESCE(MAX(Rang), 0) + 1 FROM kesmar_regles_categories), ?, ?, ?, ?, ?, ?)"));
    i.bind(1, texteGenre(r.genre));
    i.bind(2, r.texte);
    // An empty type, meaning either one, is stored as Null and read back as empty by
    // LireReglesCategories.
    if (r.type.isEmpty()) i.bindNull(3);
    else i.bind(3, r.type);
    lierOptionnel(i, 4, r.montantMin);
    lierOptionnel(i, 5, r.montantMax);
    lierOptionnel(i, 6, r.idCategorie);
    i.executer();
    const std::int64_t id = base.dernierId();
    tr.valider();
    return id;
}

void ModifierRegleCategorie(Base &base, const RegleCategorie &r) {
    TransactionBD tr(base);
    // Without a table no rule can exist, so the refusal is the same as for an unknown id, and
    // exigerRegle does not query a table that is not there.
    if (!TableAnnexeLisible(base, tableRegles()))
        throw Refus(QStringLiteral("Aucune règle de catégorie n'a l'id %1.").arg(r.id));
    exigerRegle(base, r.id);
    ValiderRegleCategorie(base, r);
    // Rang is not among the columns set: a changed rule keeps its place in the order.
    Instruction i(base, QStringLiteral("UPDATE kesmar_regles_categories SET Genre = ?, Texte = ?, TypeTransaction = ?, "
                                       "MontantMin = ?, MontantMax = ?, idCategorie = ? WHERE idRegle = ?"));
    i.bind(1, texteGenre(r.genre));
    i.bind(2, r.texte);
    if (r.type.isEmpty()) i.bindNull(3);
    else i.bind(3, r.type);
    lierOptionnel(i, 4, r.montantMin);
    lierOptionnel(i, 5, r.montantMax);
    lierOptionnel(i, 6, r.idCategorie);
    i.bind(7, r.id);
    i.executer();
    tr.valider();
}

void SupprimerRegleCategorie(Base &base, std::int64_t id) {
    TransactionBD tr(base);
    if (!TableAnnexeLisible(base, tableRegles()))
        throw Refus(QStringLiteral("Aucune règle de catégorie n'a l'id %1.").arg(id));
    exigerRegle(base, id);
    Instruction i(base, QStringLiteral("DELETE FROM kesmar_regles_categories WHERE idRegle = ?"));
    i.bind(1, id);
    i.executer();
    // Closes the gap: deleting the second of ranks 1, 2, 3 leaves 1 and 3, which become 1 and 2.
    renumeroter(base);
    tr.valider();
}

bool DeplacerRegleCategorie(Base &base, std::int64_t id, int sens) {
    TransactionBD tr(base);
    if (!TableAnnexeLisible(base, tableRegles()))
        throw Refus(QStringLiteral("Aucune règle de catégorie n'a l'id %1.").arg(id));
    exigerRegle(base, id);
    // The search for the neighbour below relies on ranks that follow one another without gaps or
    // duplicates, so they are put in order first.
    renumeroter(base);
    Instruction rang(base, QStringLiteral("SELECT Rang FROM kesmar_regles_categories WHERE idRegle = ?"));
    rang.bind(1, id);
    rang.step();
    const std::int64_t r = rang.entier(0);
    Instruction voisine(base, QStringLiteral("SELECT idRegle FROM kesmar_regles_categories WHERE Rang = ?"));
    // A negative sens moves the rule towards the front, where it is tried earlier; any other
    // value, 0 included, moves it back.
    voisine.bind(1, r + (sens < 0 ? -1 : 1));
    // The first rule has no neighbour before it and the last none after it; the method then
    // returns without validating the transaction.
    if (!voisine.step()) return false;
    const std::int64_t autre = voisine.entier(0);
    Instruction maj(base, QStringLiteral("UPDATE kesmar_regles_categories SET Rang = ? WHERE idRegle = ?"));
    // Swaps the two ranks: a rule at 3 moved forward takes 2, then its neighbour takes 3. Between
    // the two updates both hold the same rank, so the column has to accept duplicates.
    maj.bind(1, r + (sens < 0 ? -1 : 1));
    maj.bind(2, id);
    maj.executer();
    maj.reinitialiser();
    maj.bind(1, r);
    maj.bind(2, autre);
    maj.executer();
    tr.valider();
    return true;
}

ReglesCompilees::ReglesCompilees(std::vector<RegleCategorie> regles) : regles_(std::move(regles)) {
    for (const RegleCategorie &r : regles_) {
        // plies_ and motifs_ run parallel to regles_: each rule adds one entry to both, empty
        // where its genre has no use for it, so that one index serves all three. The loop reads
        // regles_ because the parameter has been moved from.
        plies_.push_back(r.genre == GenreRegle::Contient ? PlierTexte(r.texte.trimmed()) : QString());
        motifs_.push_back(r.genre == GenreRegle::Motif ? compiler(r.texte) : QRegularExpression());
    }
}

int ReglesCompilees::premiere(const QString &details, const QString &type, std::optional<std::int64_t> montant) const {
    QString plie;  // plié une fois, seulement si une règle « contient » doit le lire
    bool plieFait = false;
    for (std::size_t k = 0; k < regles_.size(); ++k) {
        const RegleCategorie &r = regles_[k];
        // Une règle sans catégorie (la sienne supprimée) ne décide plus rien.
        if (!r.idCategorie) continue;
        if (!r.type.isEmpty() && r.type != type) continue;
        // A rule with a bound cannot fit a row whose amount is unreadable; this test also protects
        // the dereferences of montant below.
        if ((r.montantMin || r.montantMax) && !montant) continue;
        if (r.montantMin && *montant < *r.montantMin) continue;
        // Bounds are inclusive and in ten-thousandths: with a maximum of 2500000, that is 250, an
        // amount of exactly 250 still fits.
        if (r.montantMax && *montant > *r.montantMax) continue;
        if (r.genre == GenreRegle::Contient) {
            if (!plieFait) {
                plie = PlierTexte(details);
                plieFait = true;
            }
            // Every text contains the empty string, so a rule whose text folds to nothing, such as
            // a lone combining accent, would otherwise fit every row.
            if (plies_[k].isEmpty() || !plie.contains(plies_[k])) continue;
        } else {
            // Un motif devenu invalide (écrit par un autre programme) ne convient à rien.
            if (!motifs_[k].isValid() || !motifs_[k].match(details).hasMatch()) continue;
        }
        return static_cast<int>(k);
    }
    return -1;
}

std::optional<std::int64_t> ReglesCompilees::categorie(const QString &details, const QString &type,
                                                       std::optional<std::int64_t> montant) const {
    const int r = premiere(details, type, montant);
    if (r < 0) return std::nullopt;
    return regles_[static_cast<std::size_t>(r)].idCategorie;
}

ApplicationRegles CompterApplicationRegles(Base &base) {
    ApplicationRegles compte;
    // Une seule lecture : les règles et les lignes du même état du fichier.
    std::optional<TransactionBD> lecture;
    // Autocommit is on only when no transaction is open. If the caller already has one, its view
    // of the file serves and no second one is begun.
    if (sqlite3_get_autocommit(base.handle())) lecture.emplace(base, false);
    const ReglesCompilees regles(LireReglesCategories(base));
    // The returned list is dropped on purpose; only the counts filled into compte are wanted.
    AffectationsDesRegles(base, regles, compte);
    if (lecture) lecture->valider();
    return compte;
}

}  // namespace kesmar
