// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmComptesCategories.h"
#include "montants.h"

#include "budgets.h"
#include "frmChoixEntree.h"
#include "frmModifierTransaction.h"
#include "frmSaisieEntree.h"
#include "tablesAnnexes.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace kesmar {

namespace {

// Runs the accounts and categories window: two lists, the buttons acting on the chosen row, and
// the transactions without a valid date. Form_Load() reads everything through rafraichir(), which
// fills the comptes, categories and sansDate vectors and then the lists, one row per element in
// the same order, so a row number is also an index into its vector. A change starts in a button
// slot, goes through a question or an input dialog, and is written by a database function called
// in a lambda. A successful write leads to apresEcriture() or, for dates, directly to
// rafraichir(), so the lists show what the database holds. Errors appear in a message box.
QString combien(std::int64_t n, const QString &singulier, const QString &pluriel) {
    // French keeps the singular for 0 and 1: 0 gives « 0 transaction », 2 gives « 2 transactions
    // ».
    return QStringLiteral("%1 %2").arg(n).arg(n > 1 ? pluriel : singulier);
}

// « 12 transactions, 1 rapprochement et 2 opérations périodiques ».
QString decrireUsage(const Usage &u) {
    QStringList parts;
    if (u.transactions > 0) parts << combien(u.transactions, QStringLiteral("transaction"), QStringLiteral("transactions"));
    for (const Usage::Annexe &a : u.annexes) parts << CompterLignesAnnexes(TableAnnexeNommee(a.table), a.lignes);
    // With no part, value(0) returns an empty string instead of failing; with one part there is
    // nothing to join.
    if (parts.size() <= 1) return parts.value(0);
    // takeLast() removes the last part from the list, so join() puts commas only between the
    // others: A, B, C becomes « A, B et C », and A, B becomes « A et B ».
    const QString dernier = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" et ") + dernier;
}

// Les nombres gardent la largeur de leur texte, le nom prend ce qui reste (barre de défilement
// comprise) et s'abrège en « … » : aucune colonne ne passe sous la barre ni hors de la vue.
QTreeWidget *liste(QWidget *parent, QRect r, const QStringList &colonnes) {
    auto *l = new QTreeWidget(parent);
    l->setGeometry(r);
    l->setColumnCount(static_cast<int>(colonnes.size()));
    l->setHeaderLabels(colonnes);
    l->setRootIsDecorated(false);
    l->setItemsExpandable(false);
    l->setUniformRowHeights(true);
    l->setAllColumnsShowFocus(true);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->setTextElideMode(Qt::ElideRight);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView *entete = l->header();
    entete->setSectionsMovable(false);
    entete->setStretchLastSection(false);
    // Only column 0 stretches. It absorbs any change in the other widths, which are Fixed so that
    // they move only when ajusterNombres() sets them.
    entete->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < colonnes.size(); ++c) {
        entete->setSectionResizeMode(c, QHeaderView::Fixed);
        l->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    return l;
}

// Les colonnes des nombres à la largeur de leur plus long texte, avec de l'air entre deux
// nombres voisins ; le nom (étiré) prend le reste.
void ajusterNombres(QTreeWidget *l) {
    for (int c = 1; c < l->columnCount(); ++c) {
        // The width is first brought back to the content, then widened by 10 pixels. Repeated
        // calls therefore don't add up: a column needing 60 pixels is 70 wide after each refresh,
        // not 70 and then 80.
        l->resizeColumnToContents(c);
        l->setColumnWidth(c, l->columnWidth(c) + 10);
    }
}

// Choisit la ligne r (la première si r sort de la liste).
void choisirLigne(QTreeWidget *l, int r) {
    if (l->topLevelItemCount() == 0) return;
    // With 4 rows, r = 4 or r = -1 both give row 0. An empty list has returned above, so
    // topLevelItem(r) always exists here.
    if (r < 0 || r >= l->topLevelItemCount()) r = 0;
    l->setCurrentItem(l->topLevelItem(r));
}

}  // namespace

// Builds and connects the widgets without reading the database; the lists stay empty until
// Form_Load() is called. The widgets have this window, or one of its two frames, as parent, and Qt
// destroys them with it.
frmComptesCategories::frmComptesCategories(ModBD &bd_, BoitesMessages &boites_, QWidget *parent)
    : QDialog(parent), bd(bd_), boites(boites_) {
    setWindowTitle(QStringLiteral("Comptes et catégories"));
    // CustomizeWindowHint drops the default title bar, so each wanted element (title, system menu,
    // close button) has to be named.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Ni la liste ni la fenêtre principale ne prennent de saisie tant qu'il est ouvert.
    setWindowModality(Qt::ApplicationModal);

    Frame1 = new QGroupBox(QStringLiteral("Comptes"), this);
    Frame1->setGeometry(8, 8, 420, 262);
    lstComptes = liste(Frame1, QRect(10, 22, 302, 230),
                       {QStringLiteral("Nom"), QStringLiteral("Transactions"), QStringLiteral("Solde")});
    cmdAjouterCompte = Bouton(Frame1, QStringLiteral("Ajouter…"), QRect(318, 22, 94, 25));
    cmdRenommerCompte = Bouton(Frame1, QStringLiteral("Renommer…"), QRect(318, 52, 94, 25));
    cmdSupprimerCompte = Bouton(Frame1, QStringLiteral("Supprimer"), QRect(318, 82, 94, 25));
    cmdRattacherCompte = Bouton(Frame1, QStringLiteral("Rattacher à…"), QRect(318, 122, 94, 25));
    cmdRattacherCompte->setToolTip(QStringLiteral("Rattache à un compte existant les transactions d'un compte absent"));

    Frame2 = new QGroupBox(QStringLiteral("Catégories"), this);
    Frame2->setGeometry(436, 8, 316, 262);
    lstCategories = liste(Frame2, QRect(10, 22, 198, 230), {QStringLiteral("Nom"), QStringLiteral("Transactions")});
    cmdAjouterCategorie = Bouton(Frame2, QStringLiteral("Ajouter…"), QRect(214, 22, 94, 25));
    cmdRenommerCategorie = Bouton(Frame2, QStringLiteral("Renommer…"), QRect(214, 52, 94, 25));
    cmdSupprimerCategorie = Bouton(Frame2, QStringLiteral("Supprimer"), QRect(214, 82, 94, 25));

    lblSansDate = Etiquette(this, QString(), QRect(18, 284, 300, 17));
    cmdCorrigerDates = Bouton(this, QStringLiteral("Corriger…"), QRect(326, 280, 94, 25));
    cmdCorrigerDates->setToolTip(QStringLiteral("Ouvre tour à tour chaque transaction sans date valide"));
    cmdFermer = Bouton(this, QStringLiteral("Fermer"), QRect(658, 280, 94, 25));
    setFixedSize(760, 313);

    QWidget *ordre[] = {lstComptes,    cmdAjouterCompte,    cmdRenommerCompte,    cmdSupprimerCompte,
                        cmdRattacherCompte, lstCategories,  cmdAjouterCategorie,  cmdRenommerCategorie,
                        cmdSupprimerCategorie, cmdCorrigerDates, cmdFermer};
    // setTabOrder() links two widgets at a time, so the 11 widgets make 10 pairs, and the i + 1
    // test stops before reading past the array. A new control must be put in this array at its
    // place to be reached in order.
    for (std::size_t i = 0; i + 1 < std::size(ordre); ++i) setTabOrder(ordre[i], ordre[i + 1]);
    lstComptes->setFocus();

    // Both lists call the same slot, which recomputes the buttons of both sides from the current
    // rows.
    connect(lstComptes, &QTreeWidget::currentItemChanged, this, &frmComptesCategories::majBoutons);
    connect(lstCategories, &QTreeWidget::currentItemChanged, this, &frmComptesCategories::majBoutons);
    connect(cmdAjouterCompte, &QPushButton::clicked, this, &frmComptesCategories::cmdAjouterCompte_Click);
    connect(cmdRenommerCompte, &QPushButton::clicked, this, &frmComptesCategories::cmdRenommerCompte_Click);
    connect(cmdSupprimerCompte, &QPushButton::clicked, this, &frmComptesCategories::cmdSupprimerCompte_Click);
    connect(cmdRattacherCompte, &QPushButton::clicked, this, &frmComptesCategories::cmdRattacherCompte_Click);
    connect(cmdAjouterCategorie, &QPushButton::clicked, this, &frmComptesCategories::cmdAjouterCategorie_Click);
    connect(cmdRenommerCategorie, &QPushButton::clicked, this, &frmComptesCategories::cmdRenommerCategorie_Click);
    connect(cmdSupprimerCategorie, &QPushButton::clicked, this, &frmComptesCategories::cmdSupprimerCategorie_Click);
    connect(cmdCorrigerDates, &QPushButton::clicked, this, &frmComptesCategories::cmdCorrigerDates_Click);
    // Fermer accepts the dialog whether or not something was written; only modificationsFaites()
    // tells the caller that.
    connect(cmdFermer, &QPushButton::clicked, this, &QDialog::accept);
}

frmComptesCategories::~frmComptesCategories() = default;

// On the first call nothing is chosen yet, so rafraichir() ends up choosing the first row of each
// list.
bool frmComptesCategories::Form_Load() { return rafraichir(); }

// The returned row is used directly as an index into comptes. This holds because rafraichir() adds
// the rows in vector order and sorting is not enabled on the list; sorting the view would break
// every caller.
int frmComptesCategories::compteChoisi() const {
    const QTreeWidgetItem *i = lstComptes->currentItem();
    return i ? lstComptes->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(i)) : -1;
}

int frmComptesCategories::categorieChoisie() const {
    const QTreeWidgetItem *i = lstCategories->currentItem();
    return i ? lstCategories->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(i)) : -1;
}

// Returns false if a read fails, after showing the error, and true once both lists, the date count
// and the buttons are up to date.
bool frmComptesCategories::rafraichir() {
    std::vector<ResumeCompte> c;
    std::vector<ResumeCategorie> k;
    std::vector<int> d;
    try {
        // The three reads go into local vectors. If one throws, the members and the rows on screen
        // are still the old ones and still match each other.
        c = LireResumeComptes(bd);
        k = LireResumeCategories(bd);
        d = TransactionsSansDateValide(bd);
    } catch (const ErreurBD &e) {
        // During Form_Load() this window may not be on screen yet, so the box is then attached to
        // the parent window.
        AfficherErreurBD(boites, isVisible() ? this : parentWidget(),
                         QStringLiteral("Les comptes et les catégories n'ont pas pu être lus"), e);
        return false;
    } catch (const Refus &r) {
        AfficherRefus(boites, isVisible() ? this : parentWidget(),
                      QStringLiteral("Les comptes et les catégories n'ont pas pu être lus"), r);
        return false;
    }
    // Les lignes choisies restent choisies (par leur id), même si l'ordre a changé.
    const int ac = compteChoisi(), ak = categorieChoisie();
    // The old row is copied before comptes is replaced, because ac is an index into the old vector
    // and may designate another account, or none, in the new one.
    const std::optional<ResumeCompte> avantCompte = ac >= 0 ? std::optional(comptes[ac]) : std::nullopt;
    const bool aCategorieAvant = ak >= 0;
    const std::int64_t avantCategorie = aCategorieAvant ? categories[ak].id : 0;
    comptes = std::move(c);
    categories = std::move(k);
    sansDate = std::move(d);

    // clear() and the additions below change the current row while list and vector don't match
    // yet, and majBoutons() would index one with the other. The blockers last until the end of the
    // method, which is why majBoutons() is called by hand there.
    const QSignalBlocker b1(lstComptes), b2(lstCategories);
    lstComptes->clear();
    // If the former account is not found again, its position serves instead. After deleting row 2
    // of 5, the row that moved up to 2 is chosen; after deleting the last one, row 4,
    // choisirLigne() falls back to row 0.
    int rc = ac;
    for (std::size_t i = 0; i < comptes.size(); ++i) {
        const ResumeCompte &r = comptes[i];
        QString solde = QStringLiteral("trop grand");
        // solde is optional: without a value, the column keeps the text set above instead of an
        // amount.
        if (r.solde) solde = TexteMontant(*r.solde);
        auto *item = new QTreeWidgetItem(lstComptes, {r.nom, QString::number(r.nbTransactions), solde});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(0, r.nom);  // le nom entier, s'il est abrégé
        if (r.absent) {
            QFont f = item->font(0);
            f.setItalic(true);
            for (int col = 0; col < 3; ++col) item->setFont(col, f);
            item->setToolTip(0, QStringLiteral("Ces transactions nomment un compte qui n'existe pas : "
                                               "la liste des transactions ne les montre pas."));
        }
        // The id of an absent account can be null, a number or text, so it is compared as text and
        // not as an integer. The null test keeps a null id apart from a value with the same text
        // form, and the absent flag keeps an absent account apart from an existing one.
        if (avantCompte && r.absent == avantCompte->absent && r.id.versTexte() == avantCompte->id.versTexte() &&
            r.id.estNull() == avantCompte->id.estNull())
            rc = static_cast<int>(i);
    }
    lstCategories->clear();
    int rk = ak;
    for (std::size_t i = 0; i < categories.size(); ++i) {
        auto *item = new QTreeWidgetItem(lstCategories, {categories[i].nom, QString::number(categories[i].nbTransactions)});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(0, categories[i].nom);
        // Category ids are plain integers, so a simple comparison is enough here.
        if (aCategorieAvant && categories[i].id == avantCategorie) rk = static_cast<int>(i);
    }
    ajusterNombres(lstComptes);
    ajusterNombres(lstCategories);
    choisirLigne(lstComptes, rc);
    choisirLigne(lstCategories, rk);

    const auto n = static_cast<std::int64_t>(sansDate.size());
    lblSansDate->setText(combien(n, QStringLiteral("transaction sans date valide"),
                                 QStringLiteral("transactions sans date valide")));
    // At zero, both the label and its button disappear, so the correction tour is not offered when
    // there is nothing to go through.
    lblSansDate->setVisible(n > 0);
    cmdCorrigerDates->setVisible(n > 0);
    majBoutons();
    return true;
}

// Renaming and deleting need an existing account, attaching needs an absent one: the two are never
// enabled together, and with no row chosen all three are disabled. Categories have no absent
// state, so a chosen row is enough.
void frmComptesCategories::majBoutons() {
    const int c = compteChoisi();
    const bool reel = c >= 0 && !comptes[c].absent;
    cmdRenommerCompte->setEnabled(reel);
    cmdSupprimerCompte->setEnabled(reel);
    cmdRattacherCompte->setEnabled(c >= 0 && comptes[c].absent);
    const bool k = categorieChoisie() >= 0;
    cmdRenommerCategorie->setEnabled(k);
    cmdSupprimerCategorie->setEnabled(k);
}

// Runs a write and turns ErreurBD or Refus into a message box. Callers go on to apresEcriture()
// only when it returns true; an exception of another type passes through.
bool frmComptesCategories::tenter(const QString &contexteEchec, const std::function<void()> &ecriture) {
    try {
        ecriture();
        return true;
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, contexteEchec, e);
    } catch (const Refus &r) {
        AfficherRefus(boites, this, contexteEchec, r);
    }
    return false;
}

void frmComptesCategories::apresEcriture() {
    // Set before the reread, so the main window still learns of the write if rafraichir() fails.
    // Its result can be ignored here because it has already shown the error.
    modifie = true;
    rafraichir();
}

// The write is in the lambda handed to the input dialog, along with the text to show if it fails.
// nouveau receives the id there and is read only once exec() has returned Accepted.
void frmComptesCategories::ajouter(GenreEntree genre) {
    const bool compte = genre == GenreEntree::Compte;
    std::int64_t nouveau = 0;
    frmSaisieEntree saisie(
        boites, compte ? QStringLiteral("Ajouter un compte") : QStringLiteral("Ajouter une catégorie"), QString(), compte,
        [&](const QString &nom, const std::optional<SoldeOuverture> &solde) {
            nouveau = AjouterEntree(bd, genre, nom, solde);
        },
        compte ? QStringLiteral("Le compte n'a pas été ajouté") : QStringLiteral("La catégorie n'a pas été ajoutée"),
        this);
    if (saisie.exec() != QDialog::Accepted) return;
    apresEcriture();
    // La nouvelle entrée est choisie.
    if (compte) {
        // rafraichir() has kept the former row, so the new one is searched by id, since its place
        // in the list is not known in advance. The absent test comes first because an absent
        // account's id may not be an integer. Signals are no longer blocked here, so choosing the
        // row also updates the buttons.
        for (std::size_t i = 0; i < comptes.size(); ++i)
            if (!comptes[i].absent && comptes[i].id.versEntier() == nouveau) choisirLigne(lstComptes, static_cast<int>(i));
    } else {
        for (std::size_t i = 0; i < categories.size(); ++i)
            if (categories[i].id == nouveau) choisirLigne(lstCategories, static_cast<int>(i));
    }
}

void frmComptesCategories::renommer(GenreEntree genre) {
    const bool compte = genre == GenreEntree::Compte;
    const int r = compte ? compteChoisi() : categorieChoisie();
    // The buttons are disabled in these cases, but the slots are public and can be called
    // directly. An absent account has no entry to rename.
    if (r < 0 || (compte && comptes[r].absent)) return;
    const std::int64_t id = compte ? comptes[r].id.versEntier() : categories[r].id;
    const QString nom = compte ? comptes[r].nom : categories[r].nom;
    // The same dialog as for adding, but opened with the current name and with false in place of
    // the account flag; the lambda ignores the opening balance.
    frmSaisieEntree saisie(
        boites, compte ? QStringLiteral("Renommer le compte") : QStringLiteral("Renommer la catégorie"), nom, false,
        [&](const QString &nouveau, const std::optional<SoldeOuverture> &) { RenommerEntree(bd, genre, id, nouveau); },
        compte ? QStringLiteral("Le compte n'a pas été renommé") : QStringLiteral("La catégorie n'a pas été renommée"),
        this);
    if (saisie.exec() == QDialog::Accepted) apresEcriture();
}

// Takes one of two routes according to the entry's usage. Unused, it is deleted after a simple
// confirmation. Used, the user picks where its rows go, then the move and the deletion are done by
// a single call. Any refusal or error before that call leaves everything as it was.
void frmComptesCategories::supprimer(GenreEntree genre) {
    const bool compte = genre == GenreEntree::Compte;
    const int r = compte ? compteChoisi() : categorieChoisie();
    if (r < 0 || (compte && comptes[r].absent)) return;
    const std::int64_t id = compte ? comptes[r].id.versEntier() : categories[r].id;
    const QString nom = compte ? comptes[r].nom : categories[r].nom;
    const QString le = compte ? QStringLiteral("le compte") : QStringLiteral("la catégorie");
    const QString echec =
        compte ? QStringLiteral("Le compte n'a pas été supprimé") : QStringLiteral("La catégorie n'a pas été supprimée");
    Usage u;
    try {
        // Usage is read before any question because it decides which question is asked. If it
        // can't be read, the deletion stops here.
        u = UsageEntree(bd, genre, Valeur(id));
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, echec, e);
        return;
    } catch (const Refus &refus) {
        AfficherRefus(boites, this, echec, refus);
        return;
    }
    if (!u.utilisee()) {
        if (!boites.DemanderOuiNon(this, QStringLiteral("Confirmation"),
                                   QStringLiteral("Êtes-vous sûr de vouloir supprimer %1 « %2 » ?").arg(le, nom)))
            return;
        if (tenter(echec, [&] { SupprimerEntree(bd, genre, id); })) apresEcriture();
        return;
    }

    // Utilisée : dans la même boîte, où aller d'abord.
    QStringList choix;
    // ids runs parallel to choix: the position chosen in the box is an index into ids. For a
    // category, position 0 is « (aucune catégorie) » and gives an empty id, and position 1 is the
    // first other category. Anything added to one list must be added to the other.
    std::vector<std::optional<std::int64_t>> ids;
    if (!compte) {
        choix << QStringLiteral("(aucune catégorie)");
        ids.emplace_back(std::nullopt);
    }
    if (compte) {
        // The entry being deleted can't receive its own rows, and an absent account can't receive
        // any.
        for (const ResumeCompte &c : comptes)
            if (!c.absent && c.id.versEntier() != id) {
                choix << c.nom;
                ids.emplace_back(c.id.versEntier());
            }
    } else {
        for (const ResumeCategorie &c : categories)
            if (c.id != id) {
                choix << c.nom;
                ids.emplace_back(c.id);
            }
    }
    const QString usage = decrireUsage(u);
    // Only an account can get here, since a category always has at least « (aucune catégorie) ».
    // That is why the message speaks of an account without testing compte.
    if (choix.isEmpty()) {
        boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                        QStringLiteral("Le compte « %1 » a encore %2 et aucun autre compte ne peut les recevoir : "
                                       "il n'est pas supprimé (ajoutez d'abord un autre compte).")
                            .arg(nom, usage));
        return;
    }
    const QString question =
        compte ? QStringLiteral("Le compte « %1 » a encore %2. Pour le supprimer, elles iront d'abord dans le compte :")
                     .arg(nom, usage)
               : QStringLiteral("La catégorie « %1 » sert encore à %2. Pour la supprimer, elles iront d'abord dans "
                                "la catégorie :")
                     .arg(nom, usage);
    frmChoixEntree q(QStringLiteral("Confirmation"), question, choix,
                     QStringLiteral("Déplacer puis supprimer %1 « %2 » ?").arg(le, nom), this);
    q.exec();
    // The answer is read through choisi() and not from exec(): -1 means Non, and the test below
    // must come before k is used as an index.
    const int k = q.choisi();
    if (k < 0) return;  // Non : rien ne change
    const Deplacement d{genre, Valeur(id), ids[static_cast<std::size_t>(k)]};
    // The hook is asked after the user's Oui and before the budget question, so a move it refuses
    // raises no further question.
    if (avantDeplacement && !avantDeplacement(d)) return;
    FusionBudgets fusion = FusionBudgets::GarderCible;
    if (!compte) {
        // Deux budgets pour une seule catégorie : garder celui qui reçoit, ou additionner.
        bool deux = false;
        try {
            // The question matters only if both sides have a budget. The second read is skipped
            // when the deleted category has none.
            deux = ABudget(bd.base(), id) && ABudget(bd.base(), d.vers);
        } catch (const ErreurBD &e) {
            AfficherErreurBD(boites, this, echec, e);
            return;
        } catch (const Refus &refus) {
            AfficherRefus(boites, this, echec, refus);
            return;
        }
        // Non does not cancel the deletion here: it leaves GarderCible, and the move goes ahead
        // with the receiving category's amounts only.
        if (deux && boites.DemanderOuiNon(
                        this, QStringLiteral("Confirmation"),
                        QStringLiteral("« %1 » et « %2 » ont chacune un budget. Additionner leurs montants prévus, "
                                       "mois par mois ?\n\nOui : additionner. Non : garder seulement ceux de « %2 ».")
                            .arg(nom, choix[k])))
            fusion = FusionBudgets::Additionner;
    }
    // Accounts reach this call with GarderCible, as the budget question concerns categories only.
    if (tenter(echec, [&] { SupprimerEnDeplacant(bd, genre, id, d.vers, fusion); })) apresEcriture();
}

void frmComptesCategories::cmdAjouterCompte_Click() { ajouter(GenreEntree::Compte); }
void frmComptesCategories::cmdRenommerCompte_Click() { renommer(GenreEntree::Compte); }
void frmComptesCategories::cmdSupprimerCompte_Click() { supprimer(GenreEntree::Compte); }
void frmComptesCategories::cmdAjouterCategorie_Click() { ajouter(GenreEntree::Categorie); }
void frmComptesCategories::cmdRenommerCategorie_Click() { renommer(GenreEntree::Categorie); }
void frmComptesCategories::cmdSupprimerCategorie_Click() { supprimer(GenreEntree::Categorie); }

void frmComptesCategories::cmdRattacherCompte_Click() {
    const int r = compteChoisi();
    if (r < 0 || !comptes[r].absent) return;
    // A copy, independent of the comptes vector, which is replaced when the lists are reread.
    const ResumeCompte absent = comptes[r];
    QStringList choix;
    // Here the ids are not optional: the transactions must go to an existing account, so « no
    // account » is not offered.
    std::vector<std::int64_t> ids;
    for (const ResumeCompte &c : comptes)
        if (!c.absent) {
            choix << c.nom;
            ids.push_back(c.id.versEntier());
        }
    if (choix.isEmpty()) {
        boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                        QStringLiteral("Aucun compte ne peut recevoir ces transactions : ajoutez d'abord un compte."));
        return;
    }
    const bool une = absent.nbTransactions == 1;
    // Three wordings according to the id: null gives « sans compte », the integer 7 gives « du
    // compte n° 7, absent du fichier, », and other values are quoted as text. The final comma
    // closes the aside once the words are inserted in the question.
    const QString qui = absent.id.estNull() ? QStringLiteral("sans compte")
                        : absent.id.estEntier()
                            ? QStringLiteral("du compte n° %1, absent du fichier,").arg(absent.id.versEntier())
                            : QStringLiteral("du compte « %1 », absent du fichier,").arg(absent.id.versTexte());
    const QString question =
        une ? QStringLiteral("Cette transaction %1 ne paraît dans aucune liste. Elle ira dans le compte :").arg(qui)
            : QStringLiteral("Ces %1 transactions %2 ne paraissent dans aucune liste. Elles iront dans le compte :")
                  .arg(absent.nbTransactions)
                  .arg(qui);
    frmChoixEntree q(QStringLiteral("Rattacher à un compte"), question, choix,
                     une ? QStringLiteral("Rattacher cette transaction à ce compte ?")
                         : QStringLiteral("Rattacher ces transactions à ce compte ?"),
                     this);
    q.exec();
    const int k = q.choisi();
    if (k < 0) return;
    // The source is kept as the raw value found in the transactions, not as an integer, because it
    // may be null or text.
    const Deplacement d{GenreEntree::Compte, absent.id, ids[static_cast<std::size_t>(k)]};
    if (avantDeplacement && !avantDeplacement(d)) return;
    // d.vers can be dereferenced because it has just been filled from ids.
    if (tenter(QStringLiteral("Les transactions n'ont pas été rattachées"),
               [&] { RattacherTransactions(bd, absent.id, *d.vers); }))
        apresEcriture();
}

void frmComptesCategories::cmdCorrigerDates_Click() {
    // Chacune tour à tour dans le dialogue de modification, où la règle de date de OK s'applique ;
    // Annuler arrête la tournée.
    const std::vector<int> cles = sansDate;
    // The loop goes over a copy of the keys, and the lists are reread only once, after the last
    // dialog.
    for (const int cle : cles) {
        // The key is passed through bd, so it must be set before the dialog's Form_Load() is
        // called.
        bd.indexTransactionCourante = cle;
        frmModifierTransaction dialogue(bd, boites, this);
        // A failed load ends the tour as Annuler does, but the reread after the loop still takes
        // place.
        if (!dialogue.Form_Load()) break;
        if (dialogue.exec() != QDialog::Accepted) break;
        // Set after each OK, not at the end: with 5 keys and Annuler on the third, the first two
        // corrections still count as changes.
        modifie = true;
    }
    rafraichir();
}

}  // namespace kesmar
