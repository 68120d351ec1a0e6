// SPDX-License-Identifier: GPL-3.0-or-later
#include "modeleRecherche.h"

#include "modBD.h"
#include "modeleTransactions.h"
#include "montants.h"

namespace kesmar {

// Serves a search result to a table view, starting from the rows already read and growing as the
// view scrolls. remplacer installs the result and the function that gives the connection; the view
// then asks canFetchMore and calls fetchMore, which appends what LireSuite returns to the same
// resultat_. Cell text is built on demand in data, and alignment and flags are borrowed from
// ModeleTransactions.
ModeleRecherche::ModeleRecherche(QObject *parent) : QAbstractTableModel(parent) {}

void ModeleRecherche::remplacer(ResultatRecherche resultat, std::function<Base &()> base) {
    beginResetModel();
    resultat_ = std::move(resultat);
    base_ = std::move(base);
    // Cleared by each replacement, so a caller that wants the rest held back must call
    // retenirSuite(true) after remplacer, not before.
    suiteRetenue_ = false;
    endResetModel();
}

void ModeleRecherche::compterTotaux() {
    // Fills the totals inside resultat_ without any model signal, so the caller has to read
    // resultat() again afterwards.
    if (base_) CompterRecherche(base_(), resultat_);
}

bool ModeleRecherche::canFetchMore(const QModelIndex &parent) const {
    return !parent.isValid() && resultat_.suite && base_ && !suiteRetenue_;
}

void ModeleRecherche::fetchMore(const QModelIndex &parent) {
    if (!canFetchMore(parent)) return;
    // Read into a local list first: if LireSuite throws, no row insertion has been announced and
    // the view still matches resultat_.
    std::vector<LigneRecherche> suite;
    try {
        suite = LireSuite(base_(), resultat_, kMorceau);
    } catch (const ErreurBD &e) {
        resultat_.suite.reset();  // plus de suite : la vue ne redemande pas sans fin
        emit erreurSuite(e);
        return;
    } catch (const Refus &r) {
        resultat_.suite.reset();
        emit refusSuite(r);
        return;
    }
    // An empty batch would announce a last row before the first, which beginInsertRows does not
    // accept.
    if (suite.empty()) return;
    const int premiere = rowCount();
    // Both bounds are inclusive: with 500 rows present and 500 read, the new ones are 500 to 999.
    beginInsertRows(QModelIndex(), premiere, premiere + static_cast<int>(suite.size()) - 1);
    for (LigneRecherche &l : suite) resultat_.lignes.push_back(std::move(l));
    endInsertRows();
}

// Searches loaded rows only, so -1 can also mean that the transaction lies in the part not read
// yet.
int ModeleRecherche::ligneDe(int indexTransaction) const {
    const auto &l = resultat_.lignes;
    for (std::size_t i = 0; i < l.size(); ++i)
        if (l[i].indexTransaction == indexTransaction) return static_cast<int>(i);
    return -1;
}

int ModeleRecherche::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(resultat_.lignes.size());
}

int ModeleRecherche::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : NbColonnes; }

QVariant ModeleRecherche::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const LigneRecherche &l = resultat_.lignes[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColDate: return TexteValeur(l.date);
        case ColCompte: return TexteCompteRecherche(resultat_, l);
        case ColType: return TexteValeur(l.type);
        case ColMontant:
            // Only integer and real values are converted to double; whatever else the column holds
            // is passed on unconverted.
            return l.montant.estEntier() || l.montant.estReel() ? TexteMontant(l.montant.versDouble())
                                                                : TexteMontantListe(l.montant);
        case ColCategorie: return TexteCategorieRecherche(resultat_, l);
        case ColDetails: return ModeleTransactions::DetailsSurUneLigne(TexteValeur(l.details));
        default: return {};
        }
    case Qt::ToolTipRole:
        return index.column() == ColDetails ? ModeleTransactions::BulleDetails(l.details) : QVariant();
    case Qt::TextAlignmentRole: return ModeleTransactions::Alignement();
    default: return {};
    }
}

QVariant ModeleRecherche::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers get nothing, so rows show no numbers.
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) return ModeleTransactions::Alignement();
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case ColDate: return QStringLiteral("Date");
    case ColCompte: return QStringLiteral("Compte");
    case ColType: return QStringLiteral("Type");
    case ColMontant: return QStringLiteral("Montant");
    case ColCategorie: return QStringLiteral("Catégorie");
    case ColDetails: return QStringLiteral("Détails");
    default: return {};
    }
}

Qt::ItemFlags ModeleRecherche::flags(const QModelIndex &index) const { return ModeleTransactions::Drapeaux(index); }

}  // namespace kesmar
