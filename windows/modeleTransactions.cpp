// SPDX-License-Identifier: GPL-3.0-or-later
#include "modeleTransactions.h"

namespace kesmar {

// Holds the transactions of the list in memory and turns them into display text when a Qt view
// asks for a cell. remplacer swaps all rows within one model reset, and row numbers then follow
// the vector's order. The static helpers for details, tooltips, alignment and flags hold no state,
// which lets ModeleRecherche use them too.
ModeleTransactions::ModeleTransactions(QObject *parent) : QAbstractTableModel(parent) {}

void ModeleTransactions::remplacer(std::vector<LigneTransaction> lignes) {
    beginResetModel();
    lignes_ = std::move(lignes);
    endResetModel();
}

int ModeleTransactions::rowCount(const QModelIndex &parent) const {
    // A valid parent is a cell, and cells have no children in a flat table; a tree view does ask.
    return parent.isValid() ? 0 : static_cast<int>(lignes_.size());
}

int ModeleTransactions::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : NbColonnes; }

QString ModeleTransactions::DetailsSurUneLigne(const QString &details) {
    if (!details.contains(u'\n') && !details.contains(u'\r')) return details;
    QString t = details;
    // Windows line ends go first: "a\r\nb" becomes "a\nb", then "a ↵ b". Replacing '\r' alone
    // first would give two separators for one break.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    t.replace(u'\n', QStringLiteral(" ↵ "));
    return t;
}

QVariant ModeleTransactions::data(const QModelIndex &index, int role) const {
    // Keeps a stale index from reading past the end of lignes_.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const LigneTransaction &l = lignes_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // Les textes sont faits à l'affichage : seules les lignes visibles coûtent.
        switch (index.column()) {
        case ColDate: return TexteValeur(l.date);
        case ColCompte: return TexteValeur(l.compte);
        case ColType: return TexteValeur(l.type);
        case ColMontant: return TexteMontantListe(l.montant);
        case ColDetails: return DetailsSurUneLigne(TexteValeur(l.details));
        default: return {};
        }
    // The cell shows the details on one line; the tooltip gives back the original breaks.
    case Qt::ToolTipRole: return index.column() == ColDetails ? BulleDetails(l.details) : QVariant();
    case Qt::TextAlignmentRole: return Alignement();
    default: return {};
    }
}

QVariant ModeleTransactions::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) return Alignement();
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case ColDate: return QStringLiteral("Date");
    case ColCompte: return QStringLiteral("Compte");
    case ColType: return QStringLiteral("Type");
    case ColMontant: return QStringLiteral("Montant");
    case ColDetails: return QStringLiteral("Détails");
    default: return {};
    }
}

Qt::ItemFlags ModeleTransactions::flags(const QModelIndex &index) const { return Drapeaux(index); }

QVariant ModeleTransactions::BulleDetails(const Valeur &details) {
    // Des détails sur plusieurs lignes se lisent en entier dans la bulle.
    if (details.estNull()) return {};
    const QString d = TexteValeur(details);
    if (d.contains(u'\n') || d.contains(u'\r')) return d;
    // Details on one line get an empty QVariant, so no tooltip appears.
    return {};
}

QVariant ModeleTransactions::Alignement() {
    // Wrapped with fromValue so that the variant holds a Qt::Alignment rather than a plain
    // integer.
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
}

Qt::ItemFlags ModeleTransactions::Drapeaux(const QModelIndex &index) {
    if (!index.isValid()) return Qt::NoItemFlags;
    // No editable flag, so cells are read-only whatever the view's settings. ItemNeverHasChildren
    // spares a tree view from looking for children under each row.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace kesmar
